// LibraryToolsBenchmark: the library tools as an agent calls them, through the command registry on
// the game thread of a headless editor, over a cache of 20,000 assets and a listing of as many rows:
// library_state with All open, search_library, and the All view rebuilt after a change, with the
// process's peak memory. The library's files are read on a worker first, as the editor does at
// start-up; the longest game-thread stall of the tool calls is printed last.
//   LibraryToolsBenchmark [assets]   (default 20000)
#include "CoreMinimal.h"

#include <cstdio>
#include <cstdlib>
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonObject.h"
#include "Editor/EditorBoot.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "LibraryBenchmarkAccount.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"
#include "TeskuEditorCommands.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/PathsTesting.h"

namespace
{
	constexpr int32 ProjectCount = 100;
	using LibraryBenchmarkAccount::Milliseconds;

	TSharedPtr<FJsonObject> Call(const TCHAR* Name, const TSharedPtr<FJsonObject>& Params)
	{
		const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(Name), Params, ETeskuScope::Local, 120.0);
		const TSharedPtr<FJsonObject>* Result = nullptr;
		return Envelope.Ok() && Envelope.Body->TryGetObjectField(TEXT("result"), Result) ? *Result : nullptr;
	}
}

int main(int ArgC, char** ArgV)
{
	const int32 AssetCount = ArgC > 1 ? FMath::Max(1, std::atoi(ArgV[1])) : 20000;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-library-tools-benchmark-") + FGuid::NewGuid().ToString());
	const FString CacheDir = FPaths::Combine(Root, TEXT("cache"));
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	UE::Testing::SetProjectDir(Root);
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}, {TEXT("downloads_dir"), FPaths::Combine(Root, TEXT("downloads"))}});

	const FTeskuProjectsCache Cache = LibraryBenchmarkAccount::Cache(AssetCount, ProjectCount);
	Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json")));
	// Every cached asset listed, newest first, and the listing complete.
	FTeskuAllListing Listing;
	Listing.bRead = true;
	Listing.bComplete = true;
	for (int32 Index = AssetCount - 1; Index >= 0; --Index) { Listing.Assets.Add(LibraryBenchmarkAccount::Asset(Index)); }
	Listing.Save(FPaths::Combine(CacheDir, FTeskuAllListing::FileName()));

	FTeskuCoreCommands::RegisterAll();
	FTeskuEditorCommands::RegisterLibrary();
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const double StartMiB = UE::Benchmarks::PeakMiB();
	UE::Benchmarks::FStallMeter Meter;
	Library.PreloadFiles();
	UE::Testing::PumpUntil([&]()
		{
			Meter.Measure("engine loop pass while the files are read", [] { UE::Testing::PumpOnce(); });
			return !Library.IsPreloading();
		}, 60.0);
	const TSharedPtr<FJsonObject> Open = MakeShared<FJsonObject>();
	Open->SetStringField(TEXT("project_id"), TEXT("all"));
	Meter.Measure("open_project all", [&Open]() { Call(TEXT("open_project"), Open); });
	// The first reply also reads the kinds file and the downloads folder once.
	Meter.Measure("the first library_state", []() { Call(TEXT("library_state"), MakeShared<FJsonObject>()); });
	int32 Rows = 0;
	const double StateMs = Milliseconds([&]()
		{
			Meter.Measure("library_state", [&Rows]()
				{
					const TSharedPtr<FJsonObject> State = Call(TEXT("library_state"), MakeShared<FJsonObject>());
					Rows = State.IsValid() ? State->GetArrayField(TEXT("assets")).Num() : -1;
				});
		}, 10);
	const TSharedPtr<FJsonObject> Query = MakeShared<FJsonObject>();
	Query->SetStringField(TEXT("query"), TEXT("oak kitchen"));
	int32 Matches = 0;
	const double SearchMs = Milliseconds([&]()
		{
			Meter.Measure("search_library", [&Query, &Matches]()
				{
					const TSharedPtr<FJsonObject> Found = Call(TEXT("search_library"), Query);
					Matches = Found.IsValid() ? Found->GetArrayField(TEXT("matches")).Num() : -1;
				});
		}, 10);
	const double RebuildMs = Milliseconds([&]()
		{
			Meter.Measure("All view rebuilt after a change", [&Library]()
				{
					Library.InvalidateViews();
					Library.GetView(TEXT("__all__"));
				});
		}, 10);

	std::printf("Library of %d assets in %d projects, all of them listed (All holds %d)\n", AssetCount, ProjectCount,
		Library.GetView(TEXT("__all__")) ? Library.GetView(TEXT("__all__"))->Assets.Num() : 0);
	std::printf("  library_state, All open (%d rows):       %8.2f ms\n", Rows, StateMs);
	std::printf("  search_library \"oak kitchen\" (%d):      %8.2f ms\n", Matches, SearchMs);
	std::printf("  All view rebuilt after a change:         %8.2f ms\n", RebuildMs);
	std::printf("  peak memory %.1f MiB (%.1f MiB before the tools ran)\n", UE::Benchmarks::PeakMiB(), StartMiB);
	Meter.Print();

	UE::Editor::Shutdown();
	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
