// Reading the library's two large files (the projects cache and the whole-library listing) and the
// names in the thumbnails folder on a worker: the worker only reads and parses; the game thread
// takes the results over, and reads a file or the folder again itself when it changed after the
// worker had read it.
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Services/Library/TeskuLibraryFileNames.h"
#include "Services/Library/TeskuLibraryViewRows.h"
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
	/** One file: its path (empty when not wanted, or once taken), what the worker read, and
	 *  whether the game thread took that. */
	template <typename ValueType>
	struct TFile
	{
		FString Path;
		bool bTaken = false;
		// Written by the worker before it ends; read on the game thread only after Done.
		FFileStamp Stamp;
		TOptional<ValueType> Value;

		template <typename LoadType>
		void Read(LoadType&& Load)
		{
			if (Path.IsEmpty()) { return; }
			// The stamp is taken before the read: a write during the read makes the file differ at the take.
			Stamp = FFileStamp::Of(Path);
			Value.Emplace(Load(Path));
		}
	};

	/** Waits for the worker; what it read of the file when that was at WantedPath and is as it was then. */
	template <typename ValueType>
	TOptional<ValueType> Take(TFile<ValueType>& File, const FString& WantedPath)
	{
		TOptional<ValueType> Taken;
		if (File.Path.IsEmpty()) { return Taken; }
		Done.Wait();
		if (File.Value.IsSet() && File.Path == WantedPath && File.Stamp == FFileStamp::Of(WantedPath)) 
		{
			Taken = MoveTemp(File.Value);
			File.bTaken = true;
		}
		File.Value.Reset();
		File.Path.Empty();
		return Taken;
	}
	bool IsTaken() const { return Cache.Path.IsEmpty() && Listing.Path.IsEmpty(); }

	/** The thumbnails folder: its path (empty when not wanted, or once taken), its stamp read
	 *  before its names, and whether that stamp was settled then. */
	struct FPictures
	{
		FString Path;
		// Written by the worker before it ends; read on the game thread only after Done.
		FDateTime Stamp;
		bool bSettled = false;
		TMap<FString, FString> Names;

		void Read()
		{
			if (Path.IsEmpty()) { return; }
			Stamp = IFileManager::Get().GetTimeStamp(*Path);
			bSettled = UE::Tesku::Library::IsStampSettled(Stamp);
			UE::Tesku::Library::ReadThumbnailNames(Path, Names);
		}
	};

	TFile<TValueOrError<FTeskuProjectsCache, FTeskuError>> Cache;
	TFile<FTeskuAllListing> Listing;
	FPictures Pictures;
	/** The views over the cache and the listing, when both were wanted and the cache was read;
	 *  written by the worker before it ends. */
	TOptional<UE::Tesku::Library::FPrebuiltViews> Views;
	TFuture<void> Done;
};

void FTeskuLibraryService::PreloadFiles()
{
	const bool bCacheWanted = !bCacheLoaded;
	const bool bListingWanted = !bViewFilesLoaded;
	if (Preloaded.IsValid() || (!bCacheWanted && !bListingWanted)) { return; }
	const TSharedRef<FPreloadedFiles> Files = MakeShared<FPreloadedFiles>();
	if (bCacheWanted) { Files->Cache.Path = FTeskuConfig::Effective().Storage().ProjectsCachePath(); }
	if (bListingWanted) { Files->Listing.Path = ListingPathNow(); }
	if (!bThumbnailsStampSettled) { Files->Pictures.Path = FTeskuConfig::Effective().Storage().ThumbnailsDir(); }
	Preloaded = Files;
	Files->Done = Async(EAsyncExecution::ThreadPool, [Files]()
		{
			Files->Cache.Read([](const FString& Path) { return FTeskuProjectsCache::Load(Path); });
			Files->Listing.Read([](const FString& Path) { return FTeskuAllListing::Load(Path); });
			Files->Pictures.Read();
			// The views' rows are copies of every cached and listed record: made here, the game
			// thread only takes them when it takes both files as read.
			if (Files->Cache.Value.IsSet() && Files->Cache.Value->HasValue() && Files->Listing.Value.IsSet())
			{
				Files->Views.Emplace(UE::Tesku::Library::FPrebuiltViews::Build(Files->Cache.Value->GetValue(), *Files->Listing.Value));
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
	LoadViewSources();
	if (Preloaded.IsValid()) { TakePreloadedPictures(); }
	Preloaded.Reset();
	// The views are built on the next pass of the loop: the tab opened later finds them ready, and
	// the take-over's pass does not grow by them. A reset in between leaves nothing to build from.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuLibraryViewsAhead"), 0.0f, [bTakeOverPass = true](float) mutable
		{
			if (bTakeOverPass)
			{
				bTakeOverPass = false;
				return true;
			}
			FTeskuLibraryService& Service = FTeskuLibraryService::Get();
			if (Service.bCacheLoaded && Service.bViewFilesLoaded && !Service.Preloaded.IsValid()) { Service.EnsureViews(); }
			return false;
		});
}

void FTeskuLibraryService::LoadViewSources()
{
	// Held past the takes, which let the preload go once both files are taken. Nothing runs
	// between the two takes here, so the views still match what was taken.
	const TSharedPtr<FPreloadedFiles> Files = !bCacheLoaded && !bViewFilesLoaded ? Preloaded : nullptr;
	EnsureCacheLoaded();
	EnsureViewFilesLoaded();
	if (Files.IsValid() && Files->Cache.bTaken && Files->Listing.bTaken && Files->Views.IsSet() && bViewsStale)
	{
		TakeBuiltViews(*Files->Views);
		Files->Views.Reset();
	}
}

void FTeskuLibraryService::TakePreloadedPictures()
{
	FPreloadedFiles::FPictures& Read = Preloaded->Pictures;
	if (Read.Path.IsEmpty() || !Preloaded->Done.IsReady()) { return; }
	// Taken while nothing as sure is known of the folder; the next path looks at its stamp again.
	if (Read.bSettled && !bThumbnailsStampSettled && Read.Path.Equals(FTeskuConfig::Effective().Storage().ThumbnailsDir(), ESearchCase::CaseSensitive))
	{
		ThumbnailsDir = Read.Path;
		ThumbnailsStamp = Read.Stamp;
		ThumbnailIndex = MoveTemp(Read.Names);
		bThumbnailsStampSettled = true;
		bThumbnailIndexStale = true;
	}
	Read.Path.Empty();
	Read.Names.Empty();
}

void FTeskuLibraryService::WaitForPreloadRead() const
{
	if (Preloaded.IsValid()) { Preloaded->Done.Wait(); }
}

TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> FTeskuLibraryService::TakePreloadedCache(const FString& Path)
{
	if (!Preloaded.IsValid()) { return {}; }
	TOptional<TValueOrError<FTeskuProjectsCache, FTeskuError>> Taken = Preloaded->Take(Preloaded->Cache, Path);
	if (Preloaded->IsTaken())
	{
		TakePreloadedPictures();
		Preloaded.Reset();
	}
	return Taken;
}

TOptional<FTeskuAllListing> FTeskuLibraryService::TakePreloadedListing(const FString& Path)
{
	if (!Preloaded.IsValid()) { return {}; }
	TOptional<FTeskuAllListing> Taken = Preloaded->Take(Preloaded->Listing, Path);
	if (Preloaded->IsTaken())
	{
		TakePreloadedPictures();
		Preloaded.Reset();
	}
	return Taken;
}
