// Reading the library's two large files (the projects cache and the whole-library listing) on a
// worker: the worker only reads and parses; the game thread takes the results over, and reads a
// file again itself when it changed after the worker had read it.
#include "Async/Async.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"

namespace
{
	/** What tells a file's contents apart from an earlier state: its size and its time. */
	struct FFileStamp
	{
		int64 Size = -1;
		FDateTime Time;

		static FFileStamp Of(const FString& Path)
		{
			IFileManager& Files = IFileManager::Get();
			FFileStamp Stamp;
			if (Path.IsEmpty() || !Files.FileExists(*Path)) { return Stamp; }
			Stamp.Size = Files.FileSize(*Path);
			Stamp.Time = Files.GetTimeStamp(*Path);
			return Stamp;
		}
		bool operator==(const FFileStamp& Other) const { return Size == Other.Size && Time == Other.Time; }
	};

	FString ListingPathNow()
	{
		return FPaths::Combine(FTeskuConfig::Effective().CacheDir, FTeskuAllListing::FileName());
	}
}

struct FTeskuLibraryService::FPreloadedFiles
{
	FString CachePath;
	FString ListingPath;
	// Written by the worker before it ends; read on the game thread only after Done.
	FFileStamp CacheStamp;
	FFileStamp ListingStamp;
	TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> Cache;
	TOptional<FTeskuAllListing> Listing;
	TFuture<void> Done;
};

void FTeskuLibraryService::PreloadFiles()
{
	const bool bCacheWanted = !bCacheLoaded;
	const bool bListingWanted = !bViewFilesLoaded;
	if (Preloaded.IsValid() || (!bCacheWanted && !bListingWanted)) { return; }
	const TSharedRef<FPreloadedFiles> Files = MakeShared<FPreloadedFiles>();
	if (bCacheWanted) { Files->CachePath = FTeskuConfig::Effective().Storage().ProjectsCachePath(); }
	if (bListingWanted) { Files->ListingPath = ListingPathNow(); }
	Preloaded = Files;
	// The stamp is taken before the read: a write during the read makes the file differ at the take.
	Files->Done = Async(EAsyncExecution::ThreadPool, [Files]()
		{
			if (!Files->CachePath.IsEmpty())
			{
				Files->CacheStamp = FFileStamp::Of(Files->CachePath);
				Files->Cache.Emplace(FTeskuProjectsCache::Load(Files->CachePath));
			}
			if (!Files->ListingPath.IsEmpty())
			{
				Files->ListingStamp = FFileStamp::Of(Files->ListingPath);
				Files->Listing.Emplace(FTeskuAllListing::Load(Files->ListingPath));
			}
		},
		[Weak = TWeakPtr<FPreloadedFiles>(Files)]()
		{
			AsyncTask(ENamedThreads::GameThread, [Weak]()
				{
					// Only the preload still waiting is taken; one dropped by a reset is not.
					FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					if (Service.Preloaded.IsValid() && Service.Preloaded == Weak.Pin()) { Service.ApplyPreload(); }
				});
		});
}

void FTeskuLibraryService::ApplyPreload()
{
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	Preloaded.Reset();
}

void FTeskuLibraryService::WaitForPreloadRead() const
{
	if (Preloaded.IsValid()) { Preloaded->Done.Wait(); }
}

TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> FTeskuLibraryService::TakePreloadedCache(const FString& Path)
{
	TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> Taken;
	if (!Preloaded.IsValid() || Preloaded->CachePath.IsEmpty()) { return Taken; }
	Preloaded->Done.Wait();
	if (Preloaded->Cache.IsSet() && Preloaded->CachePath == Path && Preloaded->CacheStamp == FFileStamp::Of(Path)) { Taken = MoveTemp(Preloaded->Cache); }
	Preloaded->Cache.Reset();
	Preloaded->CachePath.Empty();
	if (Preloaded->ListingPath.IsEmpty()) { Preloaded.Reset(); }
	return Taken;
}

TOptional<FTeskuAllListing> FTeskuLibraryService::TakePreloadedListing(const FString& Path)
{
	TOptional<FTeskuAllListing> Taken;
	if (!Preloaded.IsValid() || Preloaded->ListingPath.IsEmpty()) { return Taken; }
	Preloaded->Done.Wait();
	if (Preloaded->Listing.IsSet() && Preloaded->ListingPath == Path && Preloaded->ListingStamp == FFileStamp::Of(Path)) { Taken = MoveTemp(Preloaded->Listing); }
	Preloaded->Listing.Reset();
	Preloaded->ListingPath.Empty();
	if (Preloaded->CachePath.IsEmpty()) { Preloaded.Reset(); }
	return Taken;
}
