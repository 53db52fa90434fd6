// Whole imports of generated service packages (binary root layer, four 2048 x 2048 maps: base colour,
// normal, roughness, metallic) of about 10,000, 100,000 and 1,000,000 triangles into a fresh project in
// the headless editor, each against its references measured in the same run: the package reader alone
// (opening the stage) and the stage backend alone. Every measure runs in a fresh process, so each peak
// memory is its own. `ImportUsdzBenchmark 1000000` runs one size; `--frames` prints the import's
// progress frames too, each with the longest stretch in it that the game thread was held (the loop
// runs only while the import waits on a worker). The whole import's worst stall is printed beside
// its goal, and the whole import is measured a second time with every mesh build in place, as the
// reference of the builds on workers. `--keep` leaves the imported projects in the temporary folder.
#include "CoreMinimal.h"
#include "Editor/EditorBoot.h"
#include "HAL/IConsoleManager.h"
#include "Engine/World.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuStageImportBackend.h"
#include "Import/TeskuUsdReader.h"
#include "Misc/PackageName.h"
#include "Testing/PathsTesting.h"
#include "Testing/SlowTaskTesting.h"
#include "UObject/Package.h"
#include "UnrealUSDWrapper.h"
#include "UsdMemory.h"
#include "Writer/UsdTestWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "GridPackageText.h"
#include "ServiceMapPng.h"

namespace
{
	constexpr int32 MapSide = UE::Benchmarks::ServiceMapSide;
	bool bFrames = false;

	/** Runs one measure in this (child) process; prints its seconds on the last line. */
	int RunStep(const std::string& Step, const std::string& Package, const std::string& Project)
	{
		UE::Testing::SetProjectDir(FString(Project));
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), FString((std::filesystem::path(Project) / "Plugins" / "Tesku" / "Content").string()));
		const FString Path(Package.c_str());
		if (Step == "reader")
		{
			FScopedUsdAllocs Allocs;
			const double Start = UE::Benchmarks::NowSeconds();
			const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false);
			const double Seconds = UE::Benchmarks::NowSeconds() - Start;
			if (!Stage) { return 1; }
			std::printf("%.6f\n", Seconds);
			return 0;
		}
		if (Step == "backend")
		{
			UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Bench")), false);
			TArray<FString> Warnings;
			const double Start = UE::Benchmarks::NowSeconds();
			auto Result = FTeskuStageImportBackend::ImportInWorld(World, Path, TEXT("/World"), FString(), TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), Warnings, false);
			const double Seconds = UE::Benchmarks::NowSeconds() - Start;
			if (Result.HasError()) { return 1; }
			std::printf("%.6f\n", Seconds);
			return 0;
		}
		if (Step == "import-in-place")
		{
			IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
			if (MinTriangles) { MinTriangles->Set(1 << 30); }
		}
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		double FrameStart = UE::Benchmarks::NowSeconds();
		FString FrameText = TEXT("(start)");
		// The longest the game thread was held inside the frame: from its start or a loop pass to the next pass or its end.
		double HeldSince = FrameStart;
		double FrameHeld = 0.0;
		const FDelegateHandle PassHandle = FCoreDelegates::OnBeginFrame.AddLambda([&] {
			const double Now = UE::Benchmarks::NowSeconds();
			FrameHeld = FMath::Max(FrameHeld, Now - HeldSince);
			HeldSince = Now;
		});
		auto Close = [&](const FString& Next) {
			const double Now = UE::Benchmarks::NowSeconds();
			FrameHeld = FMath::Max(FrameHeld, Now - HeldSince);
			if (bFrames)
			{
				std::printf("      %-36s %8.3f s   game thread held at most %8.3f s   peak memory %7.1f MiB\n", TCHAR_TO_UTF8(*FrameText), Now - FrameStart, FrameHeld,
					UE::Benchmarks::PeakMiB());
			}
			FrameStart = Now;
			HeldSince = Now;
			FrameHeld = 0.0;
			FrameText = Next;
		};
		FSlowTaskTesting::SetFrameHook([&](const FSlowTaskRecord& Record, int32 Frame) {
			if (Record.Depth == 0 && Record.Frames.IsValidIndex(Frame)) { Close(Record.Frames[Frame].Text.ToString()); }
		});
		FTeskuImportOptions Options;
		Options.AssetId = TEXT("bench-grid");
		Options.ProjectName = TEXT("Bench");
		Options.bSpawn = false;
		UE::Benchmarks::FStallMeter Meter;
		const double Start = UE::Benchmarks::NowSeconds();
		const TValueOrError<FTeskuImportResult, FTeskuError> Imported = Meter.Measure("whole import", [&] { return FTeskuImportPipeline::ImportUsdz(Path, Options); });
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		Close(FString());
		FSlowTaskTesting::SetFrameHook(nullptr);
		FCoreDelegates::OnBeginFrame.Remove(PassHandle);
		std::printf("  ");
		// The builds in place are the reference of the builds on workers: their stall has no goal.
		if (Step == "import-in-place") { Meter.PrintReference(); }
		else { Meter.Print(); }
		if (Imported.HasError())
		{
			std::printf("import failed: %s\n", TCHAR_TO_UTF8(*Imported.GetError().Message));
			return 1;
		}
		std::printf("      %d triangles, %d textures, %d warnings\n", Imported.GetValue().Triangles, Imported.GetValue().TexturePaths.Num(),
			Imported.GetValue().Warnings.Num());
		std::printf("%.6f\n", Seconds);
		return 0;
	}

	struct FMeasure
	{
		double Seconds = -1.0;
		double PeakMiB = 0.0;
	};

	/** Runs the step in a fresh process; its last line of output is its seconds. */
	FMeasure Measure(const char* Self, const char* Step, const std::string& Package, const std::string& Project)
	{
		std::fflush(stdout);
		int Pipe[2];
		if (::pipe(Pipe) != 0) { return {}; }
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			::dup2(Pipe[1], STDOUT_FILENO);
			::close(Pipe[0]);
			::close(Pipe[1]);
			::execl(Self, Self, "--step", Step, Package.c_str(), Project.c_str(), bFrames ? "--frames" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
			::_exit(127);
		}
		::close(Pipe[1]);
		std::string Output;
		char Buffer[4096];
		for (ssize_t Read; (Read = ::read(Pipe[0], Buffer, sizeof(Buffer))) > 0;) { Output.append(Buffer, size_t(Read)); }
		::close(Pipe[0]);
		int Status = 0;
		struct rusage Usage;
		std::memset(&Usage, 0, sizeof(Usage));
		::wait4(Child, &Status, 0, &Usage);
		FMeasure Result;
		Result.PeakMiB = double(Usage.ru_maxrss) / 1024.0;
		while (!Output.empty() && Output.back() == '\n') { Output.pop_back(); }
		const size_t LastLine = Output.rfind('\n');
		const std::string Last = LastLine == std::string::npos ? Output : Output.substr(LastLine + 1);
		if (LastLine != std::string::npos) { std::printf("%s\n", Output.substr(0, LastLine).c_str()); }
		if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0) { Result.Seconds = std::atof(Last.c_str()); }
		else { std::printf("      %s failed: %s\n", Step, Last.c_str()); }
		return Result;
	}

	int QuadsFor(int Triangles)
	{
		// Four parts of a quarter each: the side is even.
		int Quads = 2;
		while (Quads * Quads * 2 < Triangles) { Quads += 2; }
		return Quads;
	}
}

int main(int ArgCount, char** Args)
{
	if (ArgCount >= 5 && std::strcmp(Args[1], "--step") == 0)
	{
		bFrames = ArgCount >= 6 && std::strcmp(Args[5], "--frames") == 0;
		const int Result = RunStep(Args[2], Args[3], Args[4]);
		std::fflush(stdout);
		std::_Exit(Result);
	}
	std::vector<int> Sizes;
	bool bKeep = false;
	for (int Index = 1; Index < ArgCount; ++Index)
	{
		if (std::strcmp(Args[Index], "--frames") == 0) { bFrames = true; }
		else if (std::strcmp(Args[Index], "--keep") == 0) { bKeep = true; }
		else { Sizes.push_back(std::atoi(Args[Index])); }
	}
	if (Sizes.empty()) { Sizes = {10000, 100000, 1000000}; }

	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-import-bench-" + std::to_string(::getpid()));
	std::printf("making four %d x %d maps...\n", MapSide, MapSide);
	const std::string Maps[4] = {UE::Benchmarks::ServiceMapPng(1), UE::Benchmarks::ServiceMapPng(2), UE::Benchmarks::ServiceMapPng(3), UE::Benchmarks::ServiceMapPng(4)};
	int Failed = 0;
	for (const int Wanted : Sizes)
	{
		const int Quads = QuadsFor(Wanted);
		const std::filesystem::path Folder = Root / std::to_string(Wanted);
		std::filesystem::create_directories(Folder);
		const std::string Text = UE::Benchmarks::GridPackageText({{"diffuseColor", "color3f", "rgb", "textures/albedo.png"},
			{"normal", "normal3f", "rgb", "textures/normal.png"}, {"roughness", "float", "r", "textures/roughness.png"}, {"metallic", "float", "r", "textures/metallic.png"}},
			Quads);
		const std::string Package = (Folder / "grid.usdz").string();
		UsdTestWriter::WriteFile(Package, UsdTestWriter::WriteZip({{"grid.usdc", UsdTestWriter::TextToCrate(Text)}, {"textures/albedo.png", Maps[0]},
			{"textures/normal.png", Maps[1]}, {"textures/roughness.png", Maps[2]}, {"textures/metallic.png", Maps[3]}}));
		std::printf("%d triangles (%d x %d quads), package %.1f MiB\n", Quads * Quads * 2, Quads, Quads, double(std::filesystem::file_size(Package)) / (1 << 20));
		FMeasure Steps[4];
		const char* const Names[4] = {"reader", "backend", "import", "import-in-place"};
		for (int Step = 0; Step < 4; ++Step)
		{
			// A fresh project each time: nothing of an earlier import is reused.
			const std::filesystem::path Project = Folder / (std::string("Project-") + Names[Step]);
			std::filesystem::create_directories(Project / "Content");
			std::filesystem::create_directories(Project / "Plugins" / "Tesku" / "Content");
			Steps[Step] = Measure(Args[0], Names[Step], Package, Project.string());
			Failed += Steps[Step].Seconds < 0 ? 1 : 0;
		}
		std::printf("    reader alone   %8.3f s   peak memory %7.1f MiB\n", Steps[0].Seconds, Steps[0].PeakMiB);
		std::printf("    stage backend  %8.3f s   peak memory %7.1f MiB   %6.1fx reader\n", Steps[1].Seconds, Steps[1].PeakMiB, Steps[1].Seconds / Steps[0].Seconds);
		std::printf("    whole import   %8.3f s   peak memory %7.1f MiB   %6.1fx reader\n", Steps[2].Seconds, Steps[2].PeakMiB, Steps[2].Seconds / Steps[0].Seconds);
		std::printf("    builds in place %7.3f s   peak memory %7.1f MiB   %6.1fx reader (reference of the builds on workers)\n", Steps[3].Seconds,
			Steps[3].PeakMiB, Steps[3].Seconds / Steps[0].Seconds);
		if (!bKeep) { std::filesystem::remove_all(Folder); }
	}
	std::error_code Ignored;
	if (bKeep) { std::printf("projects kept in %s\n", Root.string().c_str()); }
	else { std::filesystem::remove_all(Root, Ignored); }
	return Failed == 0 ? 0 : 1;
}
