// The geometry key at an imported mesh's largest size: the key of a 1,000,000-triangle mesh with UVs,
// and the shape check of that mesh against a copy 10 % larger, first, again while neither changed
// (the keys are kept per mesh revision: goal 10 ms), and after a commit of one (its key computed
// again), then the copy's key read in one go as a reference for the stepped read. Prints each
// phase's wall time and the process's memory high-water mark, and the longest game-thread stall
// (imports and the search index compute keys there, each phase one step).
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuStepwiseDigests.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "StaticMeshAttributes.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkGridMesh.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	void Report(const char* Phase, double Seconds, int64 Triangles)
	{
		std::printf("%-52s %8.3f s  %12.0f triangles/s   peak memory %7.1f MiB\n", Phase, Seconds, double(Triangles) / Seconds, UE::Benchmarks::PeakMiB());
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-geometry-key-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	int32 Failed = 0;

	UStaticMesh* Mesh = UE::Benchmarks::GridMesh(TEXT("/Game/Bench/SM_Ground"), TEXT("SM_Ground"), UE::Benchmarks::MillionTriangleGridQuads, 1.0f);
	UStaticMesh* Larger = UE::Benchmarks::GridMesh(TEXT("/Game/Bench/SM_GroundLarger"), TEXT("SM_GroundLarger"), UE::Benchmarks::MillionTriangleGridQuads, 1.1f);
	const int64 Triangles = Mesh->GetMeshDescription(0)->Triangles().Num();
	std::printf("mesh: %lld triangles, %d vertices\n", (long long)Triangles, Mesh->GetMeshDescription(0)->Vertices().Num());

	UE::Benchmarks::FStallMeter Meter;
	double Start = UE::Benchmarks::NowSeconds();
	const FTeskuGeometryKey Key = Meter.Measure("geometry key", [Mesh] { return FTeskuGeometryKey::Compute(Mesh); });
	Report("geometry key of a 1,000,000-triangle mesh", UE::Benchmarks::NowSeconds() - Start, Triangles);
	std::printf("  key %s\n", TCHAR_TO_UTF8(*Key.Hash));
	if (!Key.IsValid()) { std::printf("  no key was computed\n"); ++Failed; }

	Start = UE::Benchmarks::NowSeconds();
	FString Reason;
	const bool bSame = Meter.Measure("same shape", [&] { return FTeskuGeometryKey::SameShape(Mesh, Larger, &Reason); });
	Report("same shape as a copy 10 % larger (both keys)", UE::Benchmarks::NowSeconds() - Start, Triangles * 2);
	if (!bSame) { std::printf("  not the same shape: %s\n", TCHAR_TO_UTF8(*Reason)); ++Failed; }

	Start = UE::Benchmarks::NowSeconds();
	const bool bSameAgain = Meter.Measure("same shape again", [&] { return FTeskuGeometryKey::SameShape(Mesh, Larger, &Reason); });
	const double AgainSeconds = UE::Benchmarks::NowSeconds() - Start;
	std::printf("%-52s %8.3f ms  goal <= 10 ms  %s   (reference: the first key above)\n", "same shape again, neither mesh changed", AgainSeconds * 1000.0,
		AgainSeconds <= 0.010 ? "met" : "MISSED");
	if (!bSameAgain) { ++Failed; }

	Larger->CommitMeshDescription(0);
	Start = UE::Benchmarks::NowSeconds();
	const bool bSameAfterCommit = Meter.Measure("same shape after a commit", [&] { return FTeskuGeometryKey::SameShape(Mesh, Larger, &Reason); });
	Report("same shape after a commit of the copy (its key)", UE::Benchmarks::NowSeconds() - Start, Triangles);
	if (!bSameAfterCommit) { ++Failed; }

	// The reference for the stepped read: the copy's key read in one go after another commit (outside the stall meter).
	const FString SteppedHash = FTeskuGeometryKey::Compute(Larger).Hash;
	Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(std::numeric_limits<int32>::max());
	Larger->CommitMeshDescription(0);
	Start = UE::Benchmarks::NowSeconds();
	const FString InOneGo = FTeskuGeometryKey::Compute(Larger).Hash;
	std::printf("%-52s %8.3f ms  (reference: a whole stall before keys were read in steps)  %s\n", "key of the copy read in one go",
		(UE::Benchmarks::NowSeconds() - Start) * 1000.0, InOneGo == SteppedHash ? "same" : "DIFFERENT");
	Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(0);
	if (InOneGo != SteppedHash) { ++Failed; }
	Meter.Print();

	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Failed == 0 ? 0 : 1;
}
