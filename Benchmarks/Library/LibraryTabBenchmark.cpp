// LibraryTabBenchmark: the Library tab over All assets in a window of 1200 x 900 in a headless
// editor: construction (with the library's files read on a worker before, as the editor does after
// start-up; printed beside the 100 ms of a click), the first layout and tick, a tile rebuild (at a quarter of the assets and
// at all of them, which should grow linearly), a filter keystroke, a chip toggle, a scroll to the
// end, a tile-scale change, and peak memory. One asset in ten has an older version beside it.
// The keystroke and the tile rebuild (nothing changed since the last) are printed beside their goal
// of one frame (16 ms), with the frame that follows the tab's first one as the reference measured in
// the same run; the longest game-thread stall of the read, its take-over and construction is printed
// beside the click's 100 ms, that of the steps after construction last. Construction is printed beside
// a tab opened while the views were still to be built, measured in the same run.
// The frame after the tile rebuild (its new rows) is measured before the keystroke, apart from it.
// The keystroke is typed again in later rounds (each taken back before the next), and their
// median and worst are printed beside the first.
//   LibraryTabBenchmark [assets] [rounds]   (default 20000 and 9)
#include "CoreMinimal.h"

#include <cstdio>
#include <cstdlib>
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "CoreGlobals.h"
#include "Editor/EditorBoot.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "LibraryBenchmarkAccount.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuProjectsCache.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/PathsTesting.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Library/STeskuLibrary.h"
#include "Widgets/SWindow.h"
#include "Widgets/Views/STileView.h"

namespace
{
	using LibraryBenchmarkAccount::Milliseconds;

	/** The whole-library listing of that many minted assets; every tenth has an older version after it. */
	void WriteListing(const FString& CacheDir, int32 AssetCount)
	{
		FTeskuAllListing Listing;
		Listing.bRead = true;
		Listing.bComplete = true;
		for (int32 Index = 0; Index < AssetCount; ++Index)
		{
			FTeskuAssetModel Asset = LibraryBenchmarkAccount::Asset(Index);
			Asset.EnrichedStatus = TEXT("succeeded");
			if (Index % 10 == 9)
			{
				const FTeskuAssetModel& Newer = Listing.Assets.Last();
				Asset.LibraryAssetId = Newer.LibraryAssetId;
				Asset.CreatedAt = Newer.CreatedAt - FTimespan::FromDays(1.0);
			}
			Listing.Assets.Add(Asset);
		}
		Listing.Save(FPaths::Combine(CacheDir, FTeskuAllListing::FileName()));
	}

	void Frame(const TSharedRef<SWindow>& Window)
	{
		FSlateApplication::Get().ArrangeWindow(Window);
		FSlateApplication::Get().Tick();
		FSlateApplication::Get().ArrangeWindow(Window);
	}
}

int main(int ArgC, char** ArgV)
{
	const int32 AssetCount = ArgC > 1 ? FMath::Max(4, std::atoi(ArgV[1])) : 20000;
	const int32 Rounds = ArgC > 2 ? FMath::Max(0, std::atoi(ArgV[2])) : 9;
	const FString Root = FPaths::Combine(FPlatformProcess::UserTempDir(), TEXT("tesku-library-tab-benchmark-") + FGuid::NewGuid().ToString());
	const FString CacheDir = FPaths::Combine(Root, TEXT("cache"));
	IFileManager::Get().MakeDirectory(*CacheDir, true);
	UE::Testing::SetProjectDir(Root);
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FSlateApplication::Create();
	FTeskuStyle::Create();
	GIsAutomationTesting = true;
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}, {TEXT("downloads_dir"), FPaths::Combine(Root, TEXT("downloads"))}});
	FTeskuProjectsCache Cache = LibraryBenchmarkAccount::Cache(0, 1);
	Cache.Save(FPaths::Combine(CacheDir, TEXT("projects.json")));
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();

	// The rebuild at a quarter of the assets, then at all of them.
	double QuarterRebuildMs = 0.0;
	{
		WriteListing(CacheDir, AssetCount / 4);
		Library.Reset();
		Library.SetOpenProjectId(FTeskuProjectModel::AllId());
		const TSharedRef<STeskuLibrary> Quarter = SNew(STeskuLibrary);
		QuarterRebuildMs = Milliseconds([&Quarter]() { Quarter->RebuildTiles(); }, 3);
	}
	WriteListing(CacheDir, AssetCount);
	Library.Reset();
	Library.SetOpenProjectId(FTeskuProjectModel::AllId());
	// The files are read on a worker first, as the editor does after start-up; the pass after the
	// take-over builds the views.
	UE::Benchmarks::FStallMeter OpenMeter;
	OpenMeter.Measure("start the read on a worker", [&Library]() { Library.PreloadFiles(); });
	UE::Testing::PumpUntil([&]()
		{
			OpenMeter.Measure("engine loop pass while the files are read", [] { UE::Testing::PumpOnce(); });
			return !Library.IsPreloading();
		}, 60.0);
	const double ViewsPassMs = Milliseconds([&OpenMeter]() { OpenMeter.Measure("the engine loop pass after the take-over", [] { UE::Testing::PumpOnce(); }); }, 1);
	const bool bViewsAhead = Library.GetViewsBuild() != 0;

	TSharedPtr<STeskuLibrary> Tab;
	const double ConstructMs = Milliseconds([&]() { OpenMeter.Measure("construction", [&Tab]() { Tab = SNew(STeskuLibrary); }); }, 1);
	const TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(1200.0, 900.0))[Tab.ToSharedRef()];
	FSlateApplication::Get().AddWindow(Window);
	UE::Benchmarks::FStallMeter Meter;
	auto Step = [&Meter](const char* Name, auto Work) { return [&Meter, Name, Work]() { Meter.Measure(Name, Work); }; };
	const double FirstFrameMs = Milliseconds(Step("first layout and tick", [&Window]() { Frame(Window); }), 1);
	const double IdleFrameMs = Milliseconds(Step("a frame with nothing changed", [&Window]() { Frame(Window); }), 3);
	const int32 Shown = Tab->GetVisibleTiles().Num();
	const double RebuildCpuStart = UE::Benchmarks::ThreadCpuSeconds();
	const double RebuildMs = Milliseconds(Step("tile rebuild", [&Tab]() { Tab->RebuildTiles(); }), 3);
	const double RebuildCpuMs = (UE::Benchmarks::ThreadCpuSeconds() - RebuildCpuStart) * 1000.0 / 3.0;
	// The rebuild's new tiles get their rows on the next frame; measured apart so the keystroke is only itself.
	const double RebuildFrameMs = Milliseconds(Step("the frame after a tile rebuild", [&Window]() { Frame(Window); }), 1);

	const TSharedRef<SWidget> Search = TeskuUi::FindTagged(Window, TEXT("Library.Search")).ToSharedRef();
	const double KeystrokeCpuStart = UE::Benchmarks::ThreadCpuSeconds();
	const double KeystrokeMs = Milliseconds(Step("filter keystroke and frame", [&Search, &Window]()
		{
			FSlateTesting::TypeText(Search, TEXT("o"));
			Frame(Window);
		}), 1);
	const double KeystrokeCpuMs = (UE::Benchmarks::ThreadCpuSeconds() - KeystrokeCpuStart) * 1000.0;
	FSlateTesting::PressKey(Search, EKeys::BackSpace);
	Frame(Window);
	TArray<double> RoundWallMs;
	TArray<double> RoundCpuMs;
	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		const double CpuStart = UE::Benchmarks::ThreadCpuSeconds();
		RoundWallMs.Add(Milliseconds(Step("filter keystroke and frame", [&Search, &Window]()
			{
				FSlateTesting::TypeText(Search, TEXT("o"));
				Frame(Window);
			}), 1));
		RoundCpuMs.Add((UE::Benchmarks::ThreadCpuSeconds() - CpuStart) * 1000.0);
		FSlateTesting::PressKey(Search, EKeys::BackSpace);
		Frame(Window);
	}
	RoundWallMs.Sort();
	RoundCpuMs.Sort();
	const double ChipMs = Milliseconds(Step("chip toggle and frame", [&Tab, &Window]()
		{
			Tab->ToggleFacetValue(TEXT("sim_ready"), TEXT("sim_ready"));
			Frame(Window);
		}), 2);
	const double ScrollMs = Milliseconds(Step("scroll to the end and frame", [&Tab, &Window]()
		{
			Tab->GetTileView()->ScrollToBottom();
			Frame(Window);
		}), 1);
	const double ScaleMs = Milliseconds(Step("tile-scale change and frame", [&Window]()
		{
			TeskuLibraryWidgets::SetTileScale(1.5f, false);
			Frame(Window);
		}), 1);

	const double PeakMiB = UE::Benchmarks::PeakMiB();
	TeskuLibraryWidgets::SetTileScale(1.0f, false);
	FSlateApplication::Get().DestroyWindowImmediately(Window);
	Tab.Reset();
	double StaleConstructMs = 0.0;
	bool bStaleReference = false;
	// The reference: a tab opened once the files are taken over but before the views are built, as
	// it was before they were built ahead;
	// measured last, with the tab above closed, so that neither touches the other's figures.
	{
		Library.Reset();
		Library.SetOpenProjectId(FTeskuProjectModel::AllId());
		Library.PreloadFiles();
		// Taken over here rather than on a pass of the loop, so that no pass builds the views.
		Library.GetCache();
		Library.GetAllListing();
		bStaleReference = !Library.IsPreloading() && Library.GetViewsBuild() == 0;
		TSharedPtr<STeskuLibrary> Stale;
		StaleConstructMs = Milliseconds([&Stale]() { Stale = SNew(STeskuLibrary); }, 1);
	}
	std::printf("Library tab over All: %d assets (%d tiles, one in ten an older version) at 1200 x 900\n", AssetCount, Shown);
	std::printf("  construction (the files read before):  %8.2f ms   goal of a click <= 100 ms  %s;  reference: with the views still to build %.2f ms%s\n",
		ConstructMs, ConstructMs <= 100.0 ? "met" : "MISSED", StaleConstructMs, bStaleReference ? "" : " (NOT a reference: they were built)");
	std::printf("    the views built ahead on the pass after the files were taken over: %s (that pass %.2f ms)\n", bViewsAhead ? "yes" : "NO", ViewsPassMs);
	std::printf("    the read, its take-over and construction: ");
	OpenMeter.Print(100.0);
	std::printf("  first layout and tick:                 %8.2f ms\n", FirstFrameMs);
	std::printf("  tile rebuild at %6d assets:          %8.2f ms\n", AssetCount / 4, QuarterRebuildMs);
	std::printf("  tile rebuild at %6d assets:          %8.2f ms   goal <= 16 ms  %s  (the game thread's own processor time %.2f ms)\n", AssetCount, RebuildMs,
		RebuildMs <= 16.0 ? "met" : "MISSED", RebuildCpuMs);
	std::printf("  the frame after that rebuild:          %8.2f ms\n", RebuildFrameMs);
	std::printf("  filter keystroke and frame:            %8.2f ms   goal <= 16 ms  %s;  reference: a frame with nothing changed %.2f ms\n", KeystrokeMs,
		KeystrokeMs <= 16.0 ? "met" : "MISSED", IdleFrameMs);
	std::printf("    of which the game thread's own processor time %.2f ms (the rest is waiting for a core)\n", KeystrokeCpuMs);
	if (Rounds > 0)
	{
		std::printf("    %d later rounds: median %.2f ms (processor %.2f ms), worst %.2f ms (processor %.2f ms)\n", Rounds, RoundWallMs[Rounds / 2],
			RoundCpuMs[Rounds / 2], RoundWallMs.Last(), RoundCpuMs.Last());
	}
	std::printf("  chip toggle and frame:                 %8.2f ms\n", ChipMs);
	std::printf("  scroll to the end and frame:           %8.2f ms\n", ScrollMs);
	std::printf("  tile-scale change and frame:           %8.2f ms\n", ScaleMs);
	std::printf("  peak memory %.1f MiB\n", PeakMiB);
	Meter.Print(16.0);

	FTeskuStyle::Shutdown();
	FSlateApplication::Shutdown();
	UE::Editor::Shutdown();
	IFileManager::Get().DeleteDirectory(*Root, false, true);
	return 0;
}
