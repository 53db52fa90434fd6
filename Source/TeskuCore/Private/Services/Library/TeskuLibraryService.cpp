// The library service itself: the instance, its reset and change notification, the projects
// cache and the open project or view.
#include "Services/TeskuLibraryService.h"

#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Storage/TeskuStorage.h"
#include "TeskuLog.h"

namespace
{
	FTeskuProjectModel EmptyView()
	{
		FTeskuProjectModel View;
		View.AssetCount = FTeskuProjectModel::AssetCountUnknown;
		return View;
	}
}

FString FTeskuLibraryService::FirstWithAssets(const TArray<FTeskuProjectModel>& Projects)
{
	for (const FTeskuProjectModel& Project : Projects)
	{
		if (Project.AssetCount != 0) { return Project.Id; }
	}
	return Projects.Num() > 0 ? Projects[0].Id : FString();
}

FTeskuLibraryService& FTeskuLibraryService::Get()
{
	static FTeskuLibraryService Instance;
	return Instance;
}

FTeskuLibraryService::FTeskuLibraryService()
	: AllView(EmptyView()), RecentView(EmptyView()), FavouritesView(EmptyView())
{
}

void FTeskuLibraryService::Changed()
{
	bViewsStale = true;
	bThumbnailIndexStale = true;
	++Revision;
	OnChanged.Broadcast();
}

void FTeskuLibraryService::Reset()
{
	// A preload still reading is left to end on its own; what it read is not taken.
	Preloaded.Reset();
	Cache = FTeskuProjectsCache();
	bCacheLoaded = false;
	CachePath.Empty();
	OpenProjectId.Empty();
	SelectedAssetIds.Empty();
	ProjectFetchedAt.Empty();
	Downloaded.Empty();
	bDownloadedKnown = false;

	FindResults.Empty();
	RememberedRows.Empty();
	FindQuery.Empty();
	FindImage.Empty();

	Kinds.Empty();
	KindsDocument.Reset();
	bKindsLoaded = false;

	AllListing = FTeskuAllListing();
	++ListingNumber;
	Recent = FTeskuRecentList();
	Favourites = FTeskuFavouriteList();
	bViewFilesLoaded = false;
	bFavouritesFileUnreadable = false;
	AllView = EmptyView();
	RecentView = EmptyView();
	FavouritesView = EmptyView();
	// The rows are gone: a build number kept from before names rows that are no more.
	ViewsBuild = 0;
	// Never back to an earlier number: what was worked out before the reset is stale.
	++Revision;

	bViewsStale = true;
	AllReadStartedAt = FDateTime();
	bThumbnailIndexStale = true;
	bThumbnailsStampSettled = false;
	ListingDemand = ETeskuListingDemand::FirstRows;
	ListingDemandArgs = FDemandArgs();
	ListedIds.Empty();
	ListedRows = 0;
	ActivityNote.Empty();
	PicturesComing.Empty();
	QueuedImports.Empty();
	ActivityNoteAt = 0.0;

	FScopeLock Guard(&TransfersLock);
	Transfers.Empty();
}

void FTeskuLibraryService::EnsureCacheLoaded()
{
	if (bCacheLoaded) { return; }
	// Set first: a failed load is not tried again until Reset.
	bCacheLoaded = true;
	++Revision;
	CachePath = FTeskuConfig::Effective().Storage().ProjectsCachePath();
	TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> Preread = TakePreloadedCache(CachePath);
	TValueOrError<FTeskuProjectsCache, FTeskuError> Loaded = Preread.IsSet() ? MoveTemp(*Preread) : FTeskuProjectsCache::Load(CachePath);
	if (Loaded.HasValue())
	{
		Cache = Loaded.StealValue();
	}
	else
	{
		UE_LOG(LogTesku, Warning, TEXT("Projects cache not loaded: %s"), *Loaded.GetError().Message);
	}

	if (OpenProjectId.IsEmpty())
	{
		if (const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get()) { OpenProjectId = UserState->OpenProjectId; }
	}
	const bool bKnown = Cache.Find(OpenProjectId) != nullptr || FTeskuProjectModel::IsViewId(OpenProjectId);
	if (Cache.Projects.Num() > 0 && (OpenProjectId.IsEmpty() || !bKnown))
	{
		// Not written back: the remembered choice stays until the user opens something.
		OpenProjectId = FirstWithAssets(Cache.Projects);
	}
}

void FTeskuLibraryService::SaveCache()
{
	if (CachePath.IsEmpty()) { CachePath = FTeskuConfig::Effective().Storage().ProjectsCachePath(); }
	// What a preload read of the file is older than what is written now.
	if (!bCacheLoaded) { TakePreloadedCache(FString()); }
	TValueOrError<void, FTeskuError> Saved = Cache.Save(CachePath);
	if (Saved.HasError()) { UE_LOG(LogTesku, Warning, TEXT("Projects cache not saved: %s"), *Saved.GetError().Message); }
	bViewsStale = true;
	++Revision;
}

FTeskuProjectsCache& FTeskuLibraryService::GetCache()
{
	EnsureCacheLoaded();
	++Revision;
	return Cache;
}

const FTeskuProjectsCache& FTeskuLibraryService::ReadCache()
{
	EnsureCacheLoaded();
	return Cache;
}

const FString& FTeskuLibraryService::GetOpenProjectId()
{
	EnsureCacheLoaded();
	return OpenProjectId;
}

const FTeskuProjectModel* FTeskuLibraryService::GetOpenProject()
{
	EnsureCacheLoaded();
	if (OpenProjectId.IsEmpty()) { return nullptr; }
	if (FTeskuProjectModel::IsViewId(OpenProjectId)) { return GetView(OpenProjectId); }
	return Cache.Find(OpenProjectId);
}

void FTeskuLibraryService::SetOpenProjectId(const FString& Id)
{
	OpenProjectId = Id;
	UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	if (UserState && UserState->OpenProjectId != Id)
	{
		UserState->OpenProjectId = Id;
		UserState->Save();
	}
}

FString FTeskuLibraryService::ProjectNameOf(const FString& Id)
{
	EnsureCacheLoaded();
	if (const FTeskuProjectModel* Project = Cache.Find(Id)) { return Project->Name.IsEmpty() ? Project->Id : Project->Name; }
	if (Id == FTeskuProjectModel::UngroupedId()) { return FTeskuProjectModel::UngroupedName(); }
	if (Id == FTeskuProjectModel::AllId()) { return FTeskuProjectModel::AllName(); }
	if (Id == FTeskuProjectModel::RecentId()) { return FTeskuProjectModel::RecentName(); }
	if (Id == FTeskuProjectModel::FavouritesId()) { return FTeskuProjectModel::FavouritesName(); }
	return Id;
}
