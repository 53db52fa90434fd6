// The collection tools: the list as the last sync or change left it in the projects cache, and the
// five changes, which the library service checks and runs as one job each.
#include "Commands/TeskuLibraryTools.h"

#include "Api/TeskuProjectModel.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

// Reads the collections from the library service and passes the five changes on to it.
// ListCollections builds its rows from what the service holds at that moment and starts no job.
// The other handlers only read their parameters, call the service method of the same name and let
// JobAnswer shape what it returns. A missing name or collection_id goes on as an empty string, so
// checking it is left to the service.
FTeskuCommandResult TeskuLibraryTools::ListCollections(const TSharedPtr<FJsonObject>& Params)
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const FString OpenId = Library.GetOpenProjectId();
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const FTeskuProjectModel* Collection : Library.Collections())
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("id"), Collection->Id);
		Row->SetStringField(TEXT("collection_id"), Collection->CollectionId());
		Row->SetStringField(TEXT("name"), Collection->Name);
		// The loaded list is counted when it is there; otherwise the stored count is used, since
		// an unloaded collection would be shown with the length of a list not yet filled.
		Row->SetNumberField(TEXT("asset_count"), Collection->bAssetsLoaded ? Collection->Assets.Num() : Collection->AssetCount);
		// The empty test comes first so that no row is marked open when no project is.
		Row->SetBoolField(TEXT("open"), !OpenId.IsEmpty() && Collection->Id.Equals(OpenId, ESearchCase::IgnoreCase));
		Rows.Add(MakeShared<FJsonValueObject>(Row));
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("collections"), Rows);
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuLibraryTools::CreateCollection(const TSharedPtr<FJsonObject>& Params)
{
	// Assets travel in two separate lists, asset_ids and library_asset_ids, here and in the add
	// and remove calls; the order of the arguments is what keeps them apart.
	return JobAnswer(FTeskuLibraryService::Get().CreateCollection(FTeskuParams::Str(Params, TEXT("name"), FString()),
		FTeskuParams::Strings(Params, TEXT("asset_ids")), FTeskuParams::Strings(Params, TEXT("library_asset_ids")), FTeskuParams::Strings(Params, TEXT("tags"))));
}

FTeskuCommandResult TeskuLibraryTools::AddToCollection(const TSharedPtr<FJsonObject>& Params)
{
	return JobAnswer(FTeskuLibraryService::Get().AddToCollection(FTeskuParams::Str(Params, TEXT("collection_id"), FString()),
		FTeskuParams::Strings(Params, TEXT("asset_ids")), FTeskuParams::Strings(Params, TEXT("library_asset_ids"))));
}

FTeskuCommandResult TeskuLibraryTools::RemoveFromCollection(const TSharedPtr<FJsonObject>& Params)
{
	return JobAnswer(FTeskuLibraryService::Get().RemoveFromCollection(FTeskuParams::Str(Params, TEXT("collection_id"), FString()),
		FTeskuParams::Strings(Params, TEXT("asset_ids")), FTeskuParams::Strings(Params, TEXT("library_asset_ids"))));
}

FTeskuCommandResult TeskuLibraryTools::RenameCollection(const TSharedPtr<FJsonObject>& Params)
{
	// The collection goes first and the new name second. Both are plain strings, so swapping them
	// would still compile.
	return JobAnswer(FTeskuLibraryService::Get().RenameCollection(FTeskuParams::Str(Params, TEXT("collection_id"), FString()),
		FTeskuParams::Str(Params, TEXT("name"), FString())));
}

FTeskuCommandResult TeskuLibraryTools::DeleteCollection(const TSharedPtr<FJsonObject>& Params)
{
	return JobAnswer(FTeskuLibraryService::Get().DeleteCollection(FTeskuParams::Str(Params, TEXT("collection_id"), FString())));
}
