// The library's list files as the service keeps them: loading them once, the recent list and
// the favourites.
#include "Services/TeskuLibraryService.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "TeskuLog.h"

namespace
{
	FString CacheFile(const TCHAR* FileName)
	{
		// The folder is looked up on each call, so the path follows the settings in force at that
		// moment.
		return FPaths::Combine(FTeskuConfig::Effective().CacheDir, FileName);
	}

	/** A view id is no project to remember. */
	FString ProjectToKeep(const FString& ProjectId)
	{
		return FTeskuProjectModel::IsViewId(ProjectId) ? FString() : ProjectId;
	}

	/** The display name, else the raw name. */
	FString NameOf(const FTeskuAssetModel& Asset)
	{
		return Asset.Name.IsEmpty() ? Asset.RawName : Asset.Name;
	}
}

void FTeskuLibraryService::EnsureViewFilesLoaded()
{
	if (bViewFilesLoaded) { return; }
	// Set before the loading starts, so a call that comes back here during it returns at once.
	bViewFilesLoaded = true;
	const FString CacheDir = FTeskuConfig::Effective().CacheDir;
	const FString ListingPath = FPaths::Combine(CacheDir, FTeskuAllListing::FileName());
	TOptional<FTeskuAllListing> Preread = TakePreloadedListing(ListingPath);
	// The worker's copy is used only if the file still has the size and time it had when read;
	// otherwise the file is read here. Taking it may wait for the worker to finish.
	AllListing = Preread.IsSet() ? MoveTemp(*Preread) : FTeskuAllListing::Load(ListingPath);
	++ListingNumber;
	Recent = FTeskuRecentList::Load(FPaths::Combine(CacheDir, FTeskuRecentList::FileName()));
	// The flag is remembered for SaveFavourites, which must not write over a file whose stars
	// could not be read.
	Favourites = FTeskuFavouriteList::Load(FPaths::Combine(CacheDir, FTeskuFavouriteList::FileName()), &bFavouritesFileUnreadable);
	if (bFavouritesFileUnreadable)
	{
		UE_LOG(LogTesku, Warning, TEXT("%s could not be read; it is kept aside when the favourites are next saved."),
			*FPaths::Combine(CacheDir, FTeskuFavouriteList::FileName()));
	}
	// LoadViewSources takes the prebuilt views only while this is set, so it must be raised by the
	// load itself.
	bViewsStale = true;
	++Revision;
}

void FTeskuLibraryService::RecordRecent(const FString& AssetId, const FString& Name, const FString& ProjectId)
{
	if (AssetId.IsEmpty()) { return; }
	// Loading comes before the push, since a later load would replace the list and lose the new
	// entry.
	EnsureViewFilesLoaded();
	FTeskuRecentEntry Entry;
	Entry.AssetId = AssetId;
	Entry.Name = Name;
	Entry.ProjectId = ProjectToKeep(ProjectId);
	Entry.UsedAt = FDateTime::UtcNow();
	Recent.Push(Entry);
	const FString Path = CacheFile(FTeskuRecentList::FileName());
	if (!Recent.Save(Path)) { UE_LOG(LogTesku, Warning, TEXT("Could not save %s"), *Path); }
	Changed();
}

bool FTeskuLibraryService::SetFavourite(const FString& AssetId, bool bFavourite)
{
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	FTeskuRecentEntry Entry;
	Entry.AssetId = AssetId;
	Entry.UsedAt = FDateTime::UtcNow();
	FString CachedProject;
	// Name and project come from the projects cache first and from the whole-library listing
	// otherwise. An asset found in neither can still be starred, with both fields left empty.
	if (const FTeskuAssetModel* Cached = Cache.FindAsset(AssetId, &CachedProject))
	{
		Entry.Name = NameOf(*Cached);
		Entry.ProjectId = ProjectToKeep(CachedProject);
	}
	else if (const FTeskuAssetModel* Listed = AllListing.Assets.FindByPredicate([&AssetId](const FTeskuAssetModel& Asset) { return Asset.AssetId == AssetId; }))
	{
		Entry.Name = NameOf(*Listed);
		Entry.ProjectId = Listed->ProjectId;
	}
	// When the list reports no change, nothing is saved and no view is refreshed.
	if (!Favourites.Set(Entry, bFavourite)) { return false; }
	SaveFavourites(CacheFile(FTeskuFavouriteList::FileName()));
	Changed();
	return true;
}

void FTeskuLibraryService::SaveFavourites(const FString& Path)
{
	if (bFavouritesFileUnreadable && IFileManager::Get().FileExists(*Path))
	{
		// The stars it held may still be recovered by hand; the new file must not overwrite them.
		const FString Aside = FString::Printf(TEXT("%s.unreadable-%s"), *Path, *FDateTime::UtcNow().ToString(TEXT("%Y%m%d-%H%M%S")));
		// Move takes the destination first. Replacing is switched off, so a file set aside earlier
		// under the same name is not overwritten.
		if (!IFileManager::Get().Move(*Aside, *Path, false, true, false, true))
		{
			UE_LOG(LogTesku, Warning, TEXT("Could not move %s aside; the favourites are not saved."), *Path);
			// The flag stays set on this way out, so the next save tries to move the file again
			// before it writes.
			return;
		}
		UE_LOG(LogTesku, Warning, TEXT("Moved the unreadable %s aside to %s."), *Path, *Aside);
	}
	// From here on the file at this path is the service's own, and later saves may overwrite it.
	bFavouritesFileUnreadable = false;
	if (!Favourites.Save(Path)) { UE_LOG(LogTesku, Warning, TEXT("Could not save %s"), *Path); }
}

TArray<FString> FTeskuLibraryService::FavouriteIds()
{
	EnsureViewFilesLoaded();
	TArray<FString> Ids;
	for (const FTeskuRecentEntry& Entry : Favourites.Entries) { Ids.Add(Entry.AssetId); }
	return Ids;
}

bool FTeskuLibraryService::IsFavourite(const FString& AssetId)
{
	EnsureViewFilesLoaded();
	return Favourites.Contains(AssetId);
}
