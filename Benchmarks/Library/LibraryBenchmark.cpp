// LibraryBenchmark: the library service's work on the game thread over a large account: the
// views rebuilt over a cache of 20,000 assets and a listing of 10,000 rows, a local search, the
// state reply with a project and with All open, and the thumbnail index over 20,000 pictures.
//   LibraryBenchmark [assets] [listed rows]   (defaults 20000 and 10000)
#include "CoreMinimal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include "HAL/FileManager.h"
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
	const TCHAR* const Words[] = {TEXT("oak"), TEXT("chair"), TEXT("mug"), TEXT("kitchen"), TEXT("lamp"), TEXT("stone"), TEXT("crate"), TEXT("rusty")};

	FTeskuAssetModel Asset(int32 Index)
	{
		FTeskuAssetModel Made;
		Made.AssetId = FString::Printf(TEXT("asset-%06d"), Index);
		Made.LibraryAssetId = FString::Printf(TEXT("lib-%06d"), Index);
		Made.Name = FString::Printf(TEXT("%s %s %d"), Words[Index % 8], Words[(Index / 8) % 8], Index);
		Made.RawName = Made.Name;
		Made.SearchText = Made.Name.ToLower() + TEXT(" ") + Words[(Index / 64) % 8];
		Made.EnrichedStatus = Index % 3 == 0 ? TEXT("succeeded") : TEXT("");
		Made.CreatedAt = FDateTime(2025, 1, 1) + FTimespan::FromSeconds(Index);
		return Made;
	}

	template <typename WorkType>
	double Milliseconds(WorkType&& Work, int32 Rounds)
	{
		const auto Start = std::chrono::steady_clock::now();
		for (int32 Round = 0; Round < Rounds; ++Round) { Work(); }
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count() / Rounds;
	}
}

int main(int ArgC, char** ArgV)
{
	const int32 AssetCount = ArgC > 1 ? std::atoi(ArgV[1]) : 20000;
	const int32 ListedCount = ArgC > 2 ? std::atoi(ArgV[2]) : 10000;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-library-benchmark-") + FGuid::NewGuid().ToString());
	const FString CacheDir = FPaths::Combine(Root, TEXT("cache"));
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}, {TEXT("downloads_dir"), FPaths::Combine(Root, TEXT("downloads"))}});

	FTeskuProjectsCache Cache;
	for (int32 Project = 0; Project < Projects; ++Project)
	{
		FTeskuProjectModel& Made = Cache.Projects.AddDefaulted_GetRef();
		Made.Id = FString::Printf(TEXT("project-%03d"), Project);
		Made.Name = FString::Printf(TEXT("Project %d"), Project);
		Made.bAssetsLoaded = true;
		for (int32 Index = Project; Index < AssetCount; Index += Projects) { Made.Assets.Add(Asset(Index)); }
		Made.AssetCount = Made.Assets.Num();
	}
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
	const double LoadMs = Milliseconds([&Library]() { Library.Reset(); Library.GetView(TEXT("__all__")); }, 3);
	const double RebuildMs = Milliseconds([&Library]()
		{
			Library.InvalidateViews();
			Library.GetView(TEXT("__all__"));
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
	const double IndexMs = Milliseconds([&Library]()
		{
			Library.OpenProject(TEXT("project-000"));
			Library.ThumbnailPath(TEXT("asset-000000"));
		}, 5);
	const auto StateMs = [&Library](const TCHAR* Id, int32& OutListed)
	{
		Library.OpenProject(Id);
		Library.GetView(Id);
		// The first reply also reads the kinds file and looks at the downloads once.
		Library.State();
		return Milliseconds([&Library, &OutListed]() { OutListed = Library.State()->GetArrayField(TEXT("assets")).Num(); }, 5);
	};
	int32 ProjectListed = 0;
	int32 AllListed = 0;
	const double ProjectStateMs = StateMs(TEXT("project-000"), ProjectListed);
	const double AllStateMs = StateMs(TEXT("__all__"), AllListed);

	std::printf("Library of %d assets in %d projects, listing of %d rows (All holds %d rows)\n", AssetCount, Projects, ListedCount,
		Library.GetView(TEXT("__all__"))->Assets.Num());
	std::printf("  load the files and build the views: %8.2f ms\n", LoadMs);
	std::printf("  rebuild the views after a change:   %8.2f ms\n", RebuildMs);
	std::printf("  read a view between changes:        %8.4f ms\n", ReadMs);
	std::printf("  local search \"oak kitchen\" (%d):   %8.2f ms\n", Found, SearchMs);
	std::printf("  thumbnail index of %d pictures:   %8.2f ms\n", AssetCount, IndexMs);
	std::printf("  state, a project open (%d listed): %8.2f ms\n", ProjectListed, ProjectStateMs);
	std::printf("  state, All open (%d listed):       %8.2f ms\n", AllListed, AllStateMs);

	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
