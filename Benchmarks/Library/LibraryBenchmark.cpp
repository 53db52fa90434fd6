// LibraryBenchmark: the library service's work on the game thread over a large account: the
// views rebuilt over a cache of 20,000 assets and a listing of 10,000 rows, a local search, the
// state reply with a project and with All open, and the thumbnail index over 20,000 pictures (as the
// preload read it, and read anew after a picture was added).
// The load is timed twice: all on the game thread (the reference), and with the files read and
// parsed on a worker while the engine loop runs, the game thread taking the results and building
// the views. The longest game-thread stall of the metered steps is printed last.
//   LibraryBenchmark [assets] [listed rows]   (defaults 20000 and 10000)
#include "CoreMinimal.h"

#include <cstdio>
#include <cstdlib>
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "HAL/FileManager.h"
#include "LibraryBenchmarkAccount.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/PathsTesting.h"
#include "HAL/PlatformProcess.h"
#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"

namespace
{
	constexpr int32 Projects = 100;
	using LibraryBenchmarkAccount::Asset;
	using LibraryBenchmarkAccount::Milliseconds;
}

int main(int ArgC, char** ArgV)
{
	const int32 AssetCount = ArgC > 1 ? std::atoi(ArgV[1]) : 20000;
	const int32 ListedCount = ArgC > 2 ? std::atoi(ArgV[2]) : 10000;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-library-benchmark-") + FGuid::NewGuid().ToString());
	const FString CacheDir = FPaths::Combine(Root, TEXT("cache"));
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	// The per-project user state (the open project) is written under the benchmark's own folder.
	UE::Testing::SetProjectDir(Root);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}, {TEXT("downloads_dir"), FPaths::Combine(Root, TEXT("downloads"))}});

	const FTeskuProjectsCache Cache = LibraryBenchmarkAccount::Cache(AssetCount, Projects);
	Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json")));
	FTeskuAllListing Listing;
	Listing.bRead = true;
	Listing.NextCursor = TEXT("more");
	// Half the listed rows are cached assets, half only listed.
	for (int32 Index = 0; Index < ListedCount; ++Index) { Listing.Assets.Add(Asset(Index % 2 == 0 ? Index : AssetCount + Index)); }
	Listing.Save(FPaths::Combine(CacheDir, FTeskuAllListing::FileName()));
	// One picture per cached asset, as after the projects' thumbnails were loaded.
	const FString ThumbnailsDir = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*ThumbnailsDir, true);
	const TArray<uint8> Picture = {0x89, 'P', 'N', 'G'};
	for (int32 Index = 0; Index < AssetCount; ++Index)
	{
		FFileHelper::SaveArrayToFile(Picture, *FPaths::Combine(ThumbnailsDir, FString::Printf(TEXT("asset-%06d.png"), Index)));
	}

	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// Not metered: the reference, the whole load in one call as before the worker read the files.
	const double LoadMs = Milliseconds([&Library]() { Library.Reset(); Library.GetView(TEXT("__all__")); }, 3);
	UE::Benchmarks::FStallMeter Meter;
	double WorkerLoadMs = 0.0;
	double TakeMs = 0.0;
	int32 Passes = 0;
	constexpr int32 WorkerLoads = 3;
	for (int32 Round = 0; Round < WorkerLoads; ++Round)
	{
		Library.Reset();
		const double Start = UE::Benchmarks::NowSeconds();
		Meter.Measure("start the read on a worker", [&Library]() { Library.PreloadFiles(); });
		UE::Testing::PumpUntil([&]()
			{
				++Passes;
				Meter.Measure("engine loop pass while the files are read", [] { UE::Testing::PumpOnce(); });
				return !Library.IsPreloading();
			}, 60.0);
		const double Read = UE::Benchmarks::NowSeconds();
		Meter.Measure("build the views from what was read", [&Library]() { Library.GetView(TEXT("__all__")); });
		WorkerLoadMs += (UE::Benchmarks::NowSeconds() - Start) * 1000.0 / WorkerLoads;
		TakeMs += (UE::Benchmarks::NowSeconds() - Read) * 1000.0 / WorkerLoads;
	}
	const double RebuildMs = Milliseconds([&]()
		{
			Meter.Measure("rebuild the views after a change", [&Library]()
				{
					Library.InvalidateViews();
					Library.GetView(TEXT("__all__"));
				});
		}, 10);
	const double ReadMs = Milliseconds([&Library]() { Library.GetView(TEXT("__recent__")); }, 1000);
	const FTeskuProjectsCache& Loaded = Library.GetCache();
	int32 Found = 0;
	const double SearchMs = Milliseconds([&Loaded, &Found]()
		{
			TArray<FString> ProjectIds;
			Found = Loaded.SearchLocal(TEXT("oak kitchen"), 0, &ProjectIds).Num();
		}, 10);

	// Opening marks the thumbnail index stale; the next path looks at the folder again.
	const double IndexMs = Milliseconds([&]()
		{
			Meter.Measure("open a project and look at the thumbnails folder", [&Library]()
				{
					Library.OpenProject(TEXT("project-000"));
					Library.ThumbnailPath(TEXT("asset-000000"));
				});
		}, 5);
	const auto StateMs = [&Library, &Meter](const TCHAR* Id, int32& OutListed)
	{
		Library.OpenProject(Id);
		Library.GetView(Id);
		// The first reply also reads the kinds file and looks at the downloads once.
		Library.State();
		return Milliseconds([&]() { Meter.Measure("state reply", [&]() { OutListed = Library.State()->GetArrayField(TEXT("assets")).Num(); }); }, 5);
	};
	int32 ProjectListed = 0;
	int32 AllListed = 0;
	const double ProjectStateMs = StateMs(TEXT("project-000"), ProjectListed);
	const double AllStateMs = StateMs(TEXT("__all__"), AllListed);
	// Not metered: a picture added gives the folder a new stamp, so the next path reads its names
	// again on the game thread (the open above found it as the preload's worker had read it).
	int32 Added = 0;
	const double RereadMs = Milliseconds([&]()
		{
			FFileHelper::SaveArrayToFile(Picture, *FPaths::Combine(ThumbnailsDir, FString::Printf(TEXT("added-%03d.png"), Added++)));
			Library.OpenProject(TEXT("project-000"));
			Library.ThumbnailPath(TEXT("asset-000000"));
		}, 3);

	std::printf("Library of %d assets in %d projects, listing of %d rows (All holds %d rows)\n", AssetCount, Projects, ListedCount,
		Library.GetView(TEXT("__all__"))->Assets.Num());
	std::printf("  load the files and build the views: %8.2f ms  (reference: all on the game thread)\n", LoadMs);
	std::printf("  the same with the files read on a worker: %8.2f ms in all, %.2f ms of it building the views; %d engine-loop passes meanwhile\n",
		WorkerLoadMs, TakeMs, Passes / WorkerLoads);
	std::printf("  rebuild the views after a change:   %8.2f ms\n", RebuildMs);
	std::printf("  read a view between changes:        %8.4f ms\n", ReadMs);
	std::printf("  local search \"oak kitchen\" (%d):   %8.2f ms\n", Found, SearchMs);
	std::printf("  thumbnail index of %d pictures:   %8.2f ms\n", AssetCount, IndexMs);
	std::printf("  state, a project open (%d listed): %8.2f ms\n", ProjectListed, ProjectStateMs);
	std::printf("  state, All open (%d listed):       %8.2f ms\n", AllListed, AllStateMs);
	std::printf("  thumbnail index read anew after a picture was added: %8.2f ms (not metered)\n", RereadMs);

	Meter.Print();

	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
