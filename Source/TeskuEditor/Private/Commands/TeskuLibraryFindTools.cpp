// Find in library, the favourites, the updates of imported assets and the asset card: the handlers
// read their parameters, ask the library service, and shape its answers.
#include "Commands/TeskuLibraryTools.h"

#include "Api/TeskuProjectModel.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace Tesku::Private::LibraryFindTools
{
	// Turns library questions into calls on the library service and its answers into JSON.
	// FindInLibrary and UpdateAssets hand their work over and return through JobAnswer, while the
	// card, the favourites and the list of updates are answered within the call. ImportedAssets
	// supplies the map from asset id to project path that ListFavourites uses to show what is
	// already imported. This limit applies to a search that gives none.
	constexpr int32 DefaultFindLimit = 10;
}

TMap<FString, FString> TeskuLibraryTools::ImportedAssets()
{
	const FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// The hook is optional: until one is set, the map is empty and every asset looks as if it were
	// not imported.
	return Library.FindImportedAssetsHook ? Library.FindImportedAssetsHook() : TMap<FString, FString>();
}

FTeskuCommandResult TeskuLibraryTools::FindInLibrary(const TSharedPtr<FJsonObject>& Params)
{
	// The whole-library flag belongs to find_like_actor; the panel keeps to the open project otherwise.
	return JobAnswer(FTeskuLibraryService::Get().FindInLibrary(FTeskuParams::Str(Params, TEXT("query"), FString()),
		FTeskuParams::Str(Params, TEXT("image_path"), FString()), FTeskuParams::Strings(Params, TEXT("kinds")),
		FTeskuParams::Int(Params, TEXT("limit"), Tesku::Private::LibraryFindTools::DefaultFindLimit), FTeskuParams::Bool(Params, TEXT("thumbnails"), true),
		false));
}

FTeskuCommandResult TeskuLibraryTools::AssetCard(const TSharedPtr<FJsonObject>& Params)
{
	const FString AssetId = FTeskuParams::Str(Params, TEXT("asset_id"), FString());
	const TSharedPtr<FJsonObject> Card = AssetCardJson(AssetId);
	// An empty asset_id is not checked apart: whenever no card comes back, the answer is not_found
	// with the id in its text.
	if (!Card.IsValid())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s is not in the library here: sync_projects, or open its project."), *AssetId),
			TEXT("not_found")));
	}
	return MakeValue(Card);
}

FTeskuCommandResult TeskuLibraryTools::SetFavourite(const TSharedPtr<FJsonObject>& Params)
{
	const FString AssetId = FTeskuParams::Str(Params, TEXT("asset_id"), FString());
	// Refused before the library is touched, so an empty id cannot end up among the favourites.
	if (AssetId.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("Give asset_id."))); }
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// Leaving favourite out means true, so removing one takes an explicit false.
	const bool bChanged = Library.SetFavourite(AssetId, FTeskuParams::Bool(Params, TEXT("favourite"), true));
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("asset_id"), AssetId);
	// Read back from the library rather than copied from the parameter, so the answer gives the
	// state after the call; changed tells whether this call made the difference.
	Answer->SetBoolField(TEXT("favourite"), Library.IsFavourite(AssetId));
	Answer->SetBoolField(TEXT("changed"), bChanged);
	Answer->SetNumberField(TEXT("count"), Library.FavouriteIds().Num());
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuLibraryTools::ListFavourites(const TSharedPtr<FJsonObject>& Params)
{
	// Fetched once before the loop, so the hook runs once however many favourites there are.
	const TMap<FString, FString> Imported = ImportedAssets();
	TArray<TSharedPtr<FJsonValue>> Rows;
	// Favourites are kept as a view under this fixed id. When there is no such view the answer is
	// an empty list with count 0, not an error.
	if (const FTeskuProjectModel* View = FTeskuLibraryService::Get().GetView(TEXT("__favourites__")))
	{
		for (const FTeskuAssetModel& Asset : View->Assets)
		{
			TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
			Row->SetStringField(TEXT("asset_id"), Asset.AssetId);
			// An asset without a name of its own is shown under its raw name.
			Row->SetStringField(TEXT("name"), Asset.Name.IsEmpty() ? Asset.RawName : Asset.Name);
			Row->SetStringField(TEXT("project_id"), Asset.ProjectId);
			const FString* Path = Imported.Find(Asset.AssetId);
			// An asset missing from the map passes an empty string, so the field is set on each
			// row and a reader need not test for the key.
			Row->SetField(TEXT("imported_path"), TeskuCommands::StringOrNull(Path ? *Path : FString()));
			Rows.Add(MakeShared<FJsonValueObject>(Row));
		}
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("assets"), Rows);
	Answer->SetNumberField(TEXT("count"), Rows.Num());
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuLibraryTools::ListUpdates(const TSharedPtr<FJsonObject>& Params)
{
	TArray<TSharedPtr<FJsonValue>> Rows;
	// Each row pairs two assets: asset_id and mesh_path are the one in the project, newer_asset_id
	// the one that could replace it. The two dates are written as ISO 8601 text.
	for (const FTeskuAssetUpdate& Update : FTeskuLibraryService::Get().FindUpdates())
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("asset_id"), Update.AssetId);
		Row->SetStringField(TEXT("mesh_path"), Update.MeshPath);
		Row->SetStringField(TEXT("newer_asset_id"), Update.NewerAssetId);
		Row->SetStringField(TEXT("name"), Update.Name);
		Row->SetStringField(TEXT("imported_created_at"), Update.ImportedCreatedAt.ToIso8601());
		Row->SetStringField(TEXT("newer_created_at"), Update.NewerCreatedAt.ToIso8601());
		Rows.Add(MakeShared<FJsonValueObject>(Row));
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("updates"), Rows);
	Answer->SetNumberField(TEXT("count"), Rows.Num());
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuLibraryTools::UpdateAssets(const TSharedPtr<FJsonObject>& Params)
{
	// The ids go on as given, even an empty list; what that means is the service's to decide.
	return JobAnswer(FTeskuLibraryService::Get().UpdateAssets(FTeskuParams::Strings(Params, TEXT("asset_ids"))));
}
