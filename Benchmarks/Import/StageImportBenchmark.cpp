// Generates a package of a grid mesh of about 1,000,000 triangles under a transformed root, as a
// .usdz with a text root layer and one with a binary root layer, and runs each step of the stage
// import on it in a fresh process: reading the package without importing it (with and without its
// 4 MiB texture's bytes), opening the stage, the engine's importer, the root bake, and the whole
// backend (collapsed, and with parts kept). Prints wall time and the process's peak memory, and the
// game-thread stall of each step (the import runs them there), measured in the step's process and
// sent back through a pipe.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Import/TeskuStageGeometry.h"
#include "Import/TeskuStageImportBackend.h"
#include "Import/TeskuUsdReader.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UnrealUSDWrapper.h"
#include "UsdMemory.h"
#include "Writer/UsdTestWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GridPackageText.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	using UE::Benchmarks::GridQuads;
	constexpr size_t TextureBytes = size_t(4) << 20;

	// Reads the steady clock, which never steps backwards, so a change of the system time during a
	// step can't distort the figure.
	double Since(const std::chrono::steady_clock::time_point& Start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
	}

	// Runs one step in the child process and answers its exit code, 0 for success. The result is
	// printed without a newline, because the parent's Measure ends the same line with peak memory
	// and stall; a newline added here would split it. A step name that no branch matches falls
	// through to the whole backend.
	int RunStep(UE::Benchmarks::FStallMeter& Meter, const std::string& Step, const std::string& Package, const std::string& Project)
	{
		UE::Testing::SetProjectDir(FString(Project));
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Bench")), false);
		const FString Path(Package);
		// Taken after the world is created, so that setup isn't part of the printed seconds.
		const auto Start = std::chrono::steady_clock::now();
		if (Step == "read-info" || Step == "read-info-bytes")
		{
			const bool bBytes = Step == "read-info-bytes";
			auto Info = Meter.Measure("read info", [&] { return FTeskuUsdReader::ReadUsdPackage(Path, bBytes); });
			if (Info.HasError())
			{
				std::printf("    read info failed: %s", Info.GetError().Message.ToUtf8().c_str());
				return 1;
			}
			// Adds up the bytes slot by slot, so a texture listed in two slots counts twice.
			int64 Bytes = 0;
			for (const FTeskuUsdMaterialSlot& Slot : Info.GetValue().MaterialSlots)
			{
				for (const FTeskuUsdTexture& Texture : Slot.Textures) { Bytes += Texture.Bytes.Num(); }
			}
			std::printf("    read info%s: %lld triangles, %lld texture bytes in %.3f s", bBytes ? " with bytes" : " without bytes",
				static_cast<long long>(Info.GetValue().TriangleCount), static_cast<long long>(Bytes), Since(Start));
			return 0;
		}
		// Declared before any stage below: locals are destroyed in reverse order, so the stage is
		// released while the USD allocation scope is still active.
		FScopedUsdAllocs Allocs;
		if (Step == "open")
		{
			const UE::FUsdStage Stage = Meter.Measure("open", [&] { return UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false); });
			std::printf("    open: %s in %.3f s", Stage ? "ok" : "failed", Since(Start));
			return Stage ? 0 : 1;
		}
		if (Step == "importer" || Step == "bake")
		{
			const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false, false);
			if (!Stage)
			{
				return 1;
			}
			// Must come before the import, which reads this stage. It stays outside ImportStart,
			// as does opening the stage, so the importer's seconds hold neither.
			FTeskuStageGeometry::SetComponentKind(Stage, Stage->GetDefaultPrim());
			const auto ImportStart = std::chrono::steady_clock::now();
			// The bake step imports only to have something to bake: its stall is the bake's.
			const TValueOrError<TArray<UStaticMesh*>, FTeskuError> Ran = Step == "importer"
				? Meter.Measure("importer", [&] { return FTeskuStageImportBackend::RunImporter(Stage, World, Path, TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), false, true); })
				: FTeskuStageImportBackend::RunImporter(Stage, World, Path, TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), false, true);
			// A failed import becomes an empty list, so the count check below covers both an error
			// and an unexpected number of meshes.
			const TArray<UStaticMesh*> Meshes = Ran.HasValue() ? Ran.GetValue() : TArray<UStaticMesh*>();
			const double ImportSeconds = Since(ImportStart);
			if (Meshes.Num() != 1)
			{
				return 1;
			}
			if (Step == "importer")
			{
				std::printf("    engine importer: %d triangles in %.3f s", FTeskuStageGeometry::DescriptionTriangles(Meshes[0]), ImportSeconds);
				return 0;
			}
			const auto BakeStart = std::chrono::steady_clock::now();
			// FTransform scales, then rotates, then translates: the point (1, 0, 0) becomes (2, 0,
			// 0), stays there under the roll about X, and ends at (2, 0, 10).
			Meter.Measure("bake", [&] { FTeskuStageGeometry::BakeTransform(Meshes[0], FTransform(FRotator(0, 0, 90), FVector(0, 0, 10), FVector(2, 2, 2))); });
			std::printf("    root bake: %.3f s", Since(BakeStart));
			return 0;
		}
		TArray<FString> Warnings;
		const bool bKeepParts = Step == "keep-parts";
		auto Result = Meter.Measure("backend", [&] {
			return FTeskuStageImportBackend::ImportInWorld(World, Path, TEXT("/World"), FString(), TEXT("/Game/_Staging/Bench"), TEXT("SM_Grid"), Warnings, bKeepParts);
		});
		if (Result.HasError())
		{
			std::printf("    %s failed: %s", Step.c_str(), Result.GetError().Message.ToUtf8().c_str());
			return 1;
		}
		std::printf("    whole backend%s: %d entries, %d warnings in %.3f s", bKeepParts ? " (parts kept)" : "", Result.GetValue().Num(), Warnings.Num(), Since(Start));
		return 0;
	}

	/** Runs the step in a fresh process; answers the game-thread stall it sent back, in milliseconds. */
	double Measure(const char* Self, const std::string& Step, const std::string& Package, const std::string& Project)
	{
		// The child writes to the same stdout. Text still buffered here would otherwise come out
		// after the child's line when the output goes to a file or pipe.
		std::fflush(stdout);
		int Stall[2] = {-1, -1};
		if (::pipe(Stall) != 0) { return 0.0; }
		const pid_t Child = ::fork();
		if (Child == 0)
		{
			::close(Stall[0]);
			// The pipe's write end stays open across exec, so its number is all the new process
			// needs. It is the sixth argument, which is what main's ArgCount == 6 expects.
			const std::string Fd = std::to_string(Stall[1]);
			::execl(Self, Self, "--step", Step.c_str(), Package.c_str(), Project.c_str(), Fd.c_str(), static_cast<char*>(nullptr));
			::_exit(127);
		}
		::close(Stall[1]);
		std::string Sent;
		char Buffer[64];
		// Reads until end of file, which comes only once every write end is closed; that is why
		// the parent closes its own copy first. The number may arrive in pieces, hence the append.
		for (ssize_t Read; (Read = ::read(Stall[0], Buffer, sizeof(Buffer))) > 0;) { Sent.append(Buffer, size_t(Read)); }
		::close(Stall[0]);
		// A child that ended before sending anything leaves an empty string, which atof turns into
		// 0.
		const double StallMs = std::atof(Sent.c_str());
		int Status = 0;
		struct rusage Usage;
		// wait4 fills this for the one child it reaps, so each step gets its own peak. Linux
		// counts ru_maxrss in KiB: 2097152 is printed as 2048.0 MiB.
		std::memset(&Usage, 0, sizeof(Usage));
		::wait4(Child, &Status, 0, &Usage);
		std::printf(", peak memory %.1f MiB, game-thread stall %.1f ms%s\n", double(Usage.ru_maxrss) / 1024.0, StallMs,
			WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : " (failed)");
		return StallMs;
	}
}

int main(int ArgCount, char** Args)
{
	// Child mode, entered when Measure starts this program again. It has to be handled before the
	// code below, which would generate the packages anew.
	if (ArgCount == 6 && std::strcmp(Args[1], "--step") == 0)
	{
		int Result = 1;
		// Outside the inner block because the meter is destroyed at its end, before the value is
		// sent.
		double StallMs = 0.0;
		{
			UE::Benchmarks::FStallMeter Meter;
			Result = RunStep(Meter, Args[2], Args[3], Args[4]);
			StallMs = Meter.WorstMilliseconds();
		}
		// Sent as decimal text, which the parent parses with atof: 12.5 travels as "12.500000".
		const std::string Sent = std::to_string(StallMs);
		const int Fd = std::atoi(Args[5]);
		if (::write(Fd, Sent.data(), Sent.size()) < 0) { Result = 1; }
		::close(Fd);
		// _Exit doesn't flush stdio, so without this the step's line could be lost. It also skips
		// static destructors and exit handlers, keeping engine teardown out of the step.
		std::fflush(stdout);
		std::_Exit(Result);
	}
	// The process id in the name keeps two runs at the same time out of each other's folders.
	const std::filesystem::path Folder = std::filesystem::temp_directory_path() / ("tesku-stage-bench-" + std::to_string(::getpid()));
	const std::string Project = (Folder / "Project").string();
	std::filesystem::create_directories(Folder / "Project" / "Content");
	std::printf("generating a %d x %d grid in four parts (%d triangles)...\n", GridQuads, GridQuads, GridQuads * GridQuads * 2);
	std::string Text = UE::Benchmarks::GridPackageText({{"diffuseColor", "color3f", "rgb", "textures/albedo.png"}});
	// Converted from the same text the other package stores, so the two differ only in how the
	// root layer is encoded.
	const std::string Crate = UsdTestWriter::TextToCrate(Text);
	const std::string TextPackage = (Folder / "grid-text.usdz").string();
	const std::string BinaryPackage = (Folder / "grid-binary.usdz").string();
	std::string Texture(TextureBytes, '\0');
	// Fills the texture with varied bytes rather than an encoded image: index 0 gives 0x00 and
	// index 1 gives 0xBB, the low byte of the product shifted right by 13.
	for (size_t Index = 0; Index < Texture.size(); ++Index) { Texture[Index] = char((Index * 2654435761u) >> 13); }
	UsdTestWriter::WriteFile(TextPackage, UsdTestWriter::WriteZip({{"grid.usda", Text}, {"textures/albedo.png", Texture}}));
	UsdTestWriter::WriteFile(BinaryPackage, UsdTestWriter::WriteZip({{"grid.usdc", Crate}, {"textures/albedo.png", Texture}}));
	Text.clear();
	// clear alone keeps the capacity; this asks for the memory itself back before the first child
	// is forked.
	Text.shrink_to_fit();
	UE::Benchmarks::FStallMeter Meter;
	// A deque's push_back leaves its existing strings where they are, so the pointers handed to
	// the meter stay valid. A vector could move them as it grows.
	std::deque<std::string> StepNames; // the meter keeps the name of its worst step
	for (const auto& [Label, Package] : {std::pair<const char*, std::string>{"text root layer", TextPackage}, {"binary root layer", BinaryPackage}})
	{
		std::printf("%s, %.1f MiB\n", Label, double(std::filesystem::file_size(Package)) / (1 << 20));
		// Each step runs in its own process for each package, 14 runs in all, so no step can lean
		// on what an earlier one loaded.
		for (const char* Step : {"read-info", "read-info-bytes", "open", "importer", "bake", "backend", "keep-parts"})
		{
			const double StallMs = Measure(Args[0], Step, Package, Project);
			StepNames.push_back(std::string(Step) + ", " + Label);
			// This meter times nothing itself; it takes the stalls the children report and keeps
			// the worst.
			Meter.Record(StepNames.back().c_str(), StallMs);
		}
	}
	Meter.Print();
	// Every child has been waited for by now, so none is still using the packages or the project
	// folder.
	std::filesystem::remove_all(Folder);
	return 0;
}
