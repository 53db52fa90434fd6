// Keeping the projects cache in line with the service: the project and collection list sync
// ("sync_projects"), a re-read collection list applied after a collection change, and the
// re-read of one asset ("refresh_asset").
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

namespace
{
	/** Projects and collections (by prefix, any case) of a cache. */
	void CountSyncedEntries(const TArray<FTeskuProjectModel>& Projects, int32& OutProjects, int32& OutCollections)
	{
		// Both counters start from zero here, so a caller's earlier values do not leak into the
		// result.
		OutProjects = 0;
		OutCollections = 0;
		// The conditional picks one of the two counters by reference and the increment lands on
		// it: two projects and one collection give 2 and 1.
		for (const FTeskuProjectModel& Project : Projects) { ++(Project.IsCollection() ? OutCollections : OutProjects); }
	}
}

// The session is opened and the cache loaded on the calling thread, the service is read in the
// job, and the result goes back to the game thread to be merged. A missing session is reported at
// once, with no job started.
FTeskuLibraryService::FJobResult FTeskuLibraryService::SyncProjects()
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	FJobResult Started = FTeskuJobManager::Get().Start(TEXT("sync_projects"), MakeShared<FJsonObject>(), BusyKey(), BusyMessage(), TEXT("Refreshing projects..."),
		[Settings = Session.StealValue()](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuLibraryApi Api(Client);
			const FTeskuStorage Storage = Settings.Storage();
			const FTeskuRequestOptions Options = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());

			Context.Progress(TEXT("Listing projects..."), 0.1f);
			TArray<FTeskuProjectModel> Listed;
			TArray<FTeskuAssetModel> Ungrouped;
			TValueOrError<void, FTeskuError> Listing = Api.FetchAllProjects(Listed, Ungrouped, Options);
			if (Listing.HasValue())
			{
				TValueOrError<TArray<FTeskuProjectModel>, FTeskuError> Collections = Api.FetchCollections(Options);
				// Collections are secondary: when their list fails, the sync warns and goes on
				// with the projects alone. A cancel is different and ends the job before anything
				// is merged.
				if (Collections.HasValue()) { Listed.Append(Collections.StealValue()); }
				else if (Collections.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Collections.StealError()); }
				else { Context.Warning(FString::Printf(TEXT("Collections not listed: %s"), *Collections.GetError().Message)); }
			}

			int32 Projects = 0;
			int32 CollectionCount = 0;
			int32 Entries = 0;
			bool bOffline = false;
			TArray<FPicture> Missing;
			if (Listing.HasError())
			{
				// The service may be out of reach while the cache still answers: keep it as it is.
				int32 Cached = 0;
				TArray<FTeskuProjectModel> Held;
				Context.OnMainVoid([&Held]() -> TValueOrError<void, FTeskuError>
					{
						FTeskuLibraryService& Service = FTeskuLibraryService::Get();
						Service.EnsureCacheLoaded();
						// Copied on the game thread, so that the worker counts its own list and
						// does not touch the cache while others change it.
						Held = Service.Cache.Projects;
						Service.StoredDuringSync = FStoredDuringSync();
						return MakeValue();
					});
				Cached = Held.Num();
				// Only a network error with something in the cache counts as offline. With 12
				// cached entries the job succeeds and reports "offline"; with 0, or with another
				// kind of error such as a refusal, the error itself is returned.
				if (Listing.GetError().Kind != ETeskuErrorKind::Network || Cached == 0) { return MakeError(Listing.StealError()); }
				Context.Warning(FString::Printf(TEXT("Tesku is unreachable; keeping the cached projects. %s"), *Listing.GetError().Message));
				bOffline = true;
				CountSyncedEntries(Held, Projects, CollectionCount);
				Entries = Held.Num();
			}
			else
			{
				// Merged on the game thread into the cache as it is then, so a project or asset
				// stored while the listing was read is kept.
				TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([&Listed, &Ungrouped, &Projects, &CollectionCount, &Entries]() -> TValueOrError<void, FTeskuError>
					{
						FTeskuLibraryService& Service = FTeskuLibraryService::Get();
						Service.EnsureCacheLoaded();
						// Must come first: it reads both the notes taken during the sync, which
						// the next line clears, and the cached records, which the merge may
						// replace.
						Service.KeepStoredDuringSync(Listed, Ungrouped);
						Service.StoredDuringSync = FStoredDuringSync();
						Service.Cache.Merge(Listed, Ungrouped);
						Service.Cache.SyncedAt = FDateTime::UtcNow();
						const FString& Open = Service.OpenProjectId;
						// An open project that the merge removed is closed. The views are not
						// entries of the cache, so a failed lookup says nothing about them and
						// they stay open.
						if (!Open.IsEmpty() && !Service.Cache.Find(Open) && !FTeskuProjectModel::IsViewId(Open)) { Service.OpenProjectId.Empty(); }
						// Also reached when nothing was open before, so a first sync ends with a
						// project open as long as the cache has one.
						if (Service.OpenProjectId.IsEmpty() && Service.Cache.Projects.Num() > 0)
						{
							Service.SetOpenProjectId(FirstWithAssets(Service.Cache.Projects));
						}
						Service.SaveCache();
						Service.RefreshDownloaded();
						Service.Changed();
						// Counted after the merge, so the result describes the cache and not just
						// what the service listed.
						CountSyncedEntries(Service.Cache.Projects, Projects, CollectionCount);
						Entries = Service.Cache.Projects.Num();
						return MakeValue();
					});
				if (Stored.HasError()) { return MakeError(Stored.StealError()); }
				TArray<FPicture> Pictures;
				// These are the pictures of the projects and collections themselves, filed under
				// their own ids; asset pictures are loaded by other jobs.
				for (const FTeskuProjectModel& Project : Listed) { Pictures.Emplace(Project.Id, Project.ThumbnailUrl); }
				Missing = MissingThumbnails(Pictures, Storage);
			}

			int32 Saved = 0;
			if (Missing.Num() > 0)
			{
				IFileManager::Get().MakeDirectory(*Storage.ThumbnailsDir(), true);
				Saved = DownloadThumbnails(Client, Missing, Storage, Context, true);
				// Listeners were already told of the merge, but the pictures arrived after that,
				// so they are told again.
				Context.PostMain([]() { FTeskuLibraryService::Get().Changed(); });
			}
			FString Final = FString::Printf(TEXT("Projects: %d cached."), Entries);
			if (Missing.Num() > 0) { Final += FString::Printf(TEXT(" Loaded %d thumbnail(s)."), Saved); }
			Context.Progress(Final, 1.0f);
			Context.Info(Final);

			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("projects"), Projects);
			Result->SetNumberField(TEXT("collections"), CollectionCount);
			Result->SetNumberField(TEXT("new_thumbnails"), Saved);
			Result->SetBoolField(TEXT("offline"), bOffline);
			return MakeValue(Result);
		});
	if (Started.HasValue())
	{
		// Watched from here: the job's merge runs on this thread, so nothing it must keep is missed.
		StoredDuringSync = FStoredDuringSync();
		// While this is set, RefreshAsset and ApplyCollections note what they store, for
		// KeepStoredDuringSync to honour at the merge.
		StoredDuringSync.bWatching = true;
	}
	return Started;
}

// Adjusts the freshly read lists in place, before the merge, so that older answers of the service
// do not overwrite what was stored while they were being read.
void FTeskuLibraryService::KeepStoredDuringSync(TArray<FTeskuProjectModel>& Listed, TArray<FTeskuAssetModel>& Ungrouped)
{
	const FStoredDuringSync& Stored = StoredDuringSync;
	if (Stored.bCollectionsChanged)
	{
		// The list re-read after the change is the newer one.
		Listed.RemoveAll([](const FTeskuProjectModel& Project) { return Project.IsCollection(); });
	}
	const auto KeepRefreshed = [this, &Stored](TArray<FTeskuAssetModel>& Assets)
	{
		for (FTeskuAssetModel& Asset : Assets)
		{
			// A noted asset that has since left the cache has no record to copy, so the listed one
			// stands.
			const FTeskuAssetModel* Refreshed = Stored.AssetIds.Contains(Asset.AssetId) ? Cache.FindAsset(Asset.AssetId) : nullptr;
			if (Refreshed) { Asset = *Refreshed; }
		}
	};
	for (FTeskuProjectModel& Project : Listed)
	{
		// Both conditions are needed: a project that was noted but is no longer cached has nothing
		// to fall back on, and emptying its listed entry would lose its assets.
		if (Stored.ProjectIds.Contains(Project.Id) && Cache.Find(Project.Id))
		{
			// Read on its own meanwhile: the merge keeps its assets and count as read then.
			Project.Assets.Empty();
			Project.bAssetsLoaded = false;
			Project.AssetCount = FTeskuProjectModel::AssetCountUnknown;
			continue;
		}
		KeepRefreshed(Project.Assets);
	}
	KeepRefreshed(Ungrouped);
}

// Swaps the cache's collections for the given list. Plain projects keep their order and come
// first, and a collection missing from the list drops out. Assets are carried over from the old
// records, except for the target, whose contents may be handed in.
void FTeskuLibraryService::ApplyCollections(const TArray<FTeskuProjectModel>& Collections, const FString& TargetId,
	const TOptional<TArray<FTeskuAssetModel>>& TargetAssets)
{
	EnsureCacheLoaded();
	TMap<FString, FTeskuProjectModel> Old;
	TArray<FTeskuProjectModel> Kept;
	// Moves the records out and leaves empty shells behind, so the array must not be read again
	// until it is replaced after the loop.
	for (FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection())
		{
			// The key is copied first: the record is moved into the map.
			const FString Id = Project.Id;
			Old.Add(Id, MoveTemp(Project));
		}
		else { Kept.Add(MoveTemp(Project)); }
	}
	Cache.Projects = MoveTemp(Kept);
	// Taken by value, because the copy is filled in below and then moved into the cache.
	for (FTeskuProjectModel Collection : Collections)
	{
		const FTeskuProjectModel* Before = Old.Find(Collection.Id);
		if (Before)
		{
			// Name and count stay as newly listed; only the assets and the facts about their
			// reading come from the old record.
			Collection.Assets = Before->Assets;
			Collection.bAssetsLoaded = Before->bAssetsLoaded;
			Collection.AssetsAt = Before->AssetsAt;
		}
		if (TargetAssets.IsSet() && Collection.Id == TargetId)
		{
			TArray<FTeskuAssetModel> Assets;
			for (const FTeskuAssetModel& Read : TargetAssets.GetValue())
			{
				// A record already held is preferred to the newly read one, first from the old
				// collection and then from the cache, whose project list now holds the plain
				// projects and the collections added so far. The read list still decides
				// membership and order.
				const FTeskuAssetModel* Known = Before ? Before->FindAsset(Read.AssetId) : nullptr;
				if (!Known) { Known = Cache.FindAsset(Read.AssetId); }
				Assets.Add(Known ? *Known : Read);
			}
			Collection.Assets = MoveTemp(Assets);
			Collection.bAssetsLoaded = true;
			// The count follows the rows: 3 read ids, 2 of them known, give 3 assets and a count
			// of 3, whatever the collection list said.
			Collection.AssetCount = Collection.Assets.Num();
			Collection.AssetsAt = FDateTime::UtcNow();
		}
		Cache.Projects.Add(MoveTemp(Collection));
	}
	// Tells a running sync that its own collection list may be older than this one.
	if (StoredDuringSync.bWatching) { StoredDuringSync.bCollectionsChanged = true; }
	// Runs after the new list is in place, so an open collection that is still listed stays open.
	if (FTeskuProjectModel::IsCollectionId(OpenProjectId) && !Cache.Find(OpenProjectId)) { OpenProjectId.Empty(); }
	SaveCache();
	Changed();
}

// Started without a busy key. It can store its answer while a sync is under way, which is why it
// leaves a note for the merge.
FTeskuLibraryService::FJobResult FTeskuLibraryService::RefreshAsset(const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("An asset id is required."))); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("asset_id"), AssetId);
	return FTeskuJobManager::Get().Start(TEXT("refresh_asset"), Params, NAME_None, FString(), TEXT("Reading asset..."),
		[Settings = Session.StealValue(), AssetId](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			TValueOrError<FTeskuAssetModel, FTeskuError> Fetched =
				FTeskuLibraryApi(Client).FetchAsset(AssetId, UE::Tesku::Api::RequestOptions(true, Context.CancelFlag()));
			if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }
			const FTeskuAssetModel Asset = Fetched.StealValue();
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([&Asset]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					Service.EnsureCacheLoaded();
					FString ProjectId;
					const FTeskuAssetModel* Cached = Service.Cache.FindAsset(Asset.AssetId, &ProjectId);
					FTeskuProjectModel* Project = Cached ? Service.Cache.Find(ProjectId) : nullptr;
					// FindAsset gives a read-only pointer, so the writable record is found by
					// address. Comparing addresses instead of ids makes sure it is the same record
					// even if an id occurs twice.
					FTeskuAssetModel* Record = Project ? Project->Assets.FindByPredicate([Cached](const FTeskuAssetModel& Each) { return &Each == Cached; }) : nullptr;
					// An asset that is not in the cache is not added; the caller still gets the
					// fetched data as the job's result.
					if (Record)
					{
						FTeskuAssetModel Taken = Asset;
						// This flag comes from the old record in every case, while the library id
						// and creation time below are kept only where the fetched asset has none.
						Taken.bFromGraph = Record->bFromGraph;
						if (Taken.LibraryAssetId.IsEmpty()) { Taken.LibraryAssetId = Record->LibraryAssetId; }
						if (Taken.CreatedAt == FDateTime()) { Taken.CreatedAt = Record->CreatedAt; }
						*Record = MoveTemp(Taken);
						if (Service.StoredDuringSync.bWatching) { Service.StoredDuringSync.AssetIds.Add(Asset.AssetId); }
						Service.SaveCache();
					}
					Service.Changed();
					return MakeValue();
				});
			if (Stored.HasError()) { return MakeError(Stored.StealError()); }
			Context.Info(FString::Printf(TEXT("%s: %s."), *Asset.Name, *Asset.MintState()));
			const TSharedPtr<FJsonObject> Result = Asset.ToJson();
			Result->SetStringField(TEXT("mint_state"), Asset.MintState());
			return MakeValue(Result);
		});
}
