// The library's state reply: everything panels and agents see of the library in one object.
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/Library/TeskuLibraryIdIndex.h"
#include "Services/TeskuLibraryService.h"

namespace
{
	// Empty text becomes JSON null, so a reader can tell "nothing set" from real text by the
	// value's type. The cast on the first arm gives both arms of the conditional one pointer type.
	TSharedPtr<FJsonValue> TextOrNull(const FString& Text)
	{
		return Text.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(Text);
	}

	// A default-made FDateTime stands for "no time known" and becomes null; other times are
	// written as ISO 8601 text.
	TSharedPtr<FJsonValue> TimeOrNull(const FDateTime& Time)
	{
		return Time == FDateTime() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(Time.ToIso8601());
	}

	// The filter behind the "close" count of the find block. A null row, or one with no text
	// verdict, does not count. FString's == ignores case, so "Match" passes as well.
	bool IsClose(const TSharedPtr<FJsonObject>& Row)
	{
		FString Verdict;
		return Row.IsValid() && Row->TryGetStringField(TEXT("verdict"), Verdict) && (Verdict == TEXT("match") || Verdict == TEXT("possible"));
	}
}

// Reads the service's members as they are now and may fill them on the way: the cache, the
// downloaded set and the views are brought up to date when first needed, which is why the method
// is not const.
TSharedPtr<FJsonObject> FTeskuLibraryService::State()
{
	EnsureCacheLoaded();
	// The downloaded set feeds "has_downloads" and "downloaded" below, so it has to be known
	// before the first project is written.
	if (!bDownloadedKnown) { RefreshDownloaded(); }
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetField(TEXT("synced_at"), TimeOrNull(Cache.SyncedAt));
	Reply->SetField(TEXT("open_project"), TextOrNull(OpenProjectId));
	Reply->SetField(TEXT("active_project_id"), TextOrNull(OpenProjectId));
	Reply->SetStringField(TEXT("open_project_name"), OpenProjectId.IsEmpty() ? FString() : ProjectNameOf(OpenProjectId));

	TArray<TSharedPtr<FJsonValue>> Projects;
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Project.Id);
		Entry->SetStringField(TEXT("project_id"), Project.Id);
		Entry->SetStringField(TEXT("name"), Project.Name);
		// A negative count means the number is not known and is sent as null. A count of 0 is a
		// real answer and stays 0.
		if (Project.AssetCount < 0) { Entry->SetField(TEXT("asset_count"), MakeShared<FJsonValueNull>()); }
		else { Entry->SetNumberField(TEXT("asset_count"), Project.AssetCount); }
		Entry->SetBoolField(TEXT("assets_loaded"), Project.bAssetsLoaded);
		const bool bCollection = Project.IsCollection();
		Entry->SetBoolField(TEXT("is_collection"), bCollection);
		Entry->SetStringField(TEXT("kind"), bCollection ? TEXT("collection") : TEXT("project"));
		if (bCollection) { Entry->SetStringField(TEXT("collection_id"), Project.CollectionId()); }
		// The index answers as a listing of the folder would, without one listing per project.
		Entry->SetStringField(TEXT("thumbnail"), ThumbnailPath(Project.Id));
		// Stops at the first downloaded asset. A project whose assets are not loaded has no rows
		// to test and reports false.
		Entry->SetBoolField(TEXT("has_downloads"), Project.Assets.ContainsByPredicate([this](const FTeskuAssetModel& Asset) { return Downloaded.Contains(Asset.AssetId); }));
		Projects.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Reply->SetArrayField(TEXT("projects"), Projects);

	TArray<TSharedPtr<FJsonValue>> Views;
	for (const TCHAR* Id : {FTeskuProjectModel::AllId(), FTeskuProjectModel::RecentId(), FTeskuProjectModel::FavouritesId()})
	{
		// The first of these calls rebuilds stale views together; the later two find them fresh
		// unless the sources changed.
		const FTeskuProjectModel* View = GetView(Id);
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Id);
		Entry->SetStringField(TEXT("name"), View ? View->Name : FString());
		Entry->SetNumberField(TEXT("asset_count"), View ? View->Assets.Num() : 0);
		Views.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Reply->SetArrayField(TEXT("views"), Views);

	const FTeskuAllListing& Listing = GetAllListing();
	const TSharedPtr<FJsonObject> ListingEntry = MakeShared<FJsonObject>();
	ListingEntry->SetBoolField(TEXT("read"), Listing.bRead);
	// A listing that was not read does not pass for complete, whatever its other flag holds.
	ListingEntry->SetBoolField(TEXT("complete"), Listing.bRead && Listing.bComplete);
	ListingEntry->SetNumberField(TEXT("assets"), Listing.Assets.Num());
	ListingEntry->SetField(TEXT("full_read_at"), TimeOrNull(Listing.FullReadAt));
	ListingEntry->SetBoolField(TEXT("reading"), IsListingRead());
	Reply->SetObjectField(TEXT("all_listing"), ListingEntry);
	Reply->SetStringField(TEXT("activity"), Activity());

	TArray<TSharedPtr<FJsonValue>> Assets;
	int32 Total = 0;
	int32 SelectedCount = 0;
	bool bTruncated = false;
	if (const FTeskuProjectModel* Open = GetOpenProject())
	{
		const bool bView = FTeskuProjectModel::IsViewId(OpenProjectId);
		const bool bHasMap = (bool)FindImportedAssetsHook;
		// The map hook answers for the whole library in one call. The hook that takes a single
		// asset is asked further down, and only where this one is not bound.
		const TMap<FString, FString> ImportedMap = bHasMap ? FindImportedAssetsHook() : TMap<FString, FString>();
		// Built at most once per reply, on the first asset that carries no library id of its own,
		// and then shared by the rest of the loop.
		TOptional<UE::Tesku::Library::FLibraryIdIndex> LibraryIds;
		Total = Open->Assets.Num();
		for (const FTeskuAssetModel& Asset : Open->Assets)
		{
			// Counted before the limit is tested, so selected assets that get no row are still in
			// "selected_count".
			if (SelectedAssetIds.Contains(Asset.AssetId)) { ++SelectedCount; }
			// Only views are cut; a project or collection is sent whole. The loop goes on after
			// the limit to finish the selection count. With a limit of 2 and a view of 5 assets,
			// "assets" has 2 rows, "assets_total" is 5 and "assets_truncated" is true.
			if (bView && Assets.Num() >= StateViewAssetLimit)
			{
				bTruncated = true;
				continue;
			}
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("id"), Asset.AssetId);
			Entry->SetStringField(TEXT("asset_id"), Asset.AssetId);
			Entry->SetStringField(TEXT("name"), Asset.Name);
			Entry->SetStringField(TEXT("display_name"), Asset.Name);
			// A view mixes assets of several projects, so its rows name the project stored with
			// the asset instead of the view's id.
			Entry->SetStringField(TEXT("project_id"), bView ? Asset.ProjectId : Open->Id);
			FString LibraryId = Asset.LibraryAssetId;
			if (LibraryId.IsEmpty())
			{
				if (!LibraryIds.IsSet()) { LibraryIds.Emplace(Cache); }
				LibraryId = LibraryIds->Find(Asset.AssetId);
			}
			Entry->SetField(TEXT("library_asset_id"), TextOrNull(LibraryId));
			Entry->SetField(TEXT("created_at"), TimeOrNull(Asset.CreatedAt));
			const bool bMinted = Asset.IsMinted();
			Entry->SetBoolField(TEXT("minted"), bMinted);
			Entry->SetStringField(TEXT("mint_state"), FTeskuAssetModel::MintStateOf(Asset.EnrichedStatus));
			Entry->SetBoolField(TEXT("has_usd"), Asset.bHasUsd);
			const FString Kind = KindOf(Asset.AssetId);
			// A noted kind wins. Without one, a minted asset is taken for a model, and an asset
			// that is not minted gets null.
			Entry->SetField(TEXT("kind"), TextOrNull(!Kind.IsEmpty() ? Kind : (bMinted ? FString(KindModel()) : FString())));
			const bool bDownloaded = Downloaded.Contains(Asset.AssetId);
			Entry->SetBoolField(TEXT("downloaded"), bDownloaded);
			Entry->SetBoolField(TEXT("is_downloaded"), bDownloaded);
			FString Imported;
			if (bHasMap)
			{
				if (const FString* Path = ImportedMap.Find(Asset.AssetId)) { Imported = *Path; }
			}
			else if (FindImportedAssetHook)
			{
				Imported = FindImportedAssetHook(Asset.AssetId);
			}
			Entry->SetField(TEXT("imported_as"), TextOrNull(Imported));
			const FTeskuTransfer Transfer = GetTransfer(Asset.AssetId);
			if (Transfer.State != ETeskuTransferState::None)
			{
				const TSharedPtr<FJsonObject> Progress = MakeShared<FJsonObject>();
				Progress->SetStringField(TEXT("state"), LexToString(Transfer.State));
				// A negative fraction means the progress is not known; the field is then left out,
				// so a reader must not expect it in each transfer.
				if (Transfer.Fraction >= 0.0f) { Progress->SetNumberField(TEXT("fraction"), Transfer.Fraction); }
				if (!Transfer.Message.IsEmpty()) { Progress->SetStringField(TEXT("message"), Transfer.Message); }
				Entry->SetObjectField(TEXT("transfer"), Progress);
			}
			Entry->SetBoolField(TEXT("selected"), SelectedAssetIds.Contains(Asset.AssetId));
			Entry->SetStringField(TEXT("thumbnail"), ThumbnailPath(Asset.AssetId));
			Assets.Add(MakeShared<FJsonValueObject>(Entry));
		}
	}
	Reply->SetArrayField(TEXT("assets"), Assets);
	Reply->SetNumberField(TEXT("assets_total"), Total);
	Reply->SetBoolField(TEXT("assets_truncated"), bTruncated);
	Reply->SetNumberField(TEXT("selected_count"), SelectedCount);

	FString Status;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		// The library's jobs are found by their busy key. The first one in the list supplies the
		// status text, which stays empty when there is none.
		if (Job->BusyKey == BusyKey())
		{
			Status = Job->GetMessage();
			break;
		}
	}
	Reply->SetBoolField(TEXT("busy"), IsBusy());
	Reply->SetStringField(TEXT("status"), Status);

	const TSharedPtr<FJsonObject> Find = MakeShared<FJsonObject>();
	Find->SetStringField(TEXT("query"), FindQuery);
	Find->SetField(TEXT("image"), TextOrNull(FindImage));
	Find->SetNumberField(TEXT("results"), FindResults.Num());
	Find->SetNumberField(TEXT("close"), FindResults.FilterByPredicate(IsClose).Num());
	Reply->SetObjectField(TEXT("find"), Find);
	return Reply;
}
