// Simple collision of a 1,000,000-triangle sphere, built as an import builds it: one hull of at most
// 64 points (the convex-hull collider), one hull of every vertex (that collider when no
// decomposition is found) and a 16-hull decomposition of at most 32 points each. The hulls are
// worked out on a job worker while the game thread keeps its loop running; prints the time of each
// build, the memory high-water mark, the longest game-thread stall, and as the reference measured
// in the same run the one hull of every vertex worked out alone. Then the one hull of a gently bumpy
// grid of about 500,000 vertices (the import benchmark's mesh), whose points are mostly inside: as
// built, against every point handed to qhull in the same run, in turn, the best of three each.
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "../../Tests/Support/TestSphereMesh.h"
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "ConvexDecompTool.h"
#include "Testing/ConvexDecompTesting.h"
#include "UObject/Package.h"

#include <cstdio>

namespace
{
	/** The import benchmark's grid as the import leaves it: 709 x 709 points, turned to Z up and doubled. */
	void BumpyGrid(TArray<FVector3f>& OutVertices, TArray<uint32>& OutIndices)
	{
		constexpr int32 Side = 709;
		const double Angle = FMath::DegreesToRadians(-90.0);
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const FVector P(X * 0.1, Y * 0.1, 0.01 * ((X * 7 + Y * 3) % 11));
				OutVertices.Add(FVector3f(FVector(P.X, P.Y * FMath::Cos(Angle) - P.Z * FMath::Sin(Angle), P.Y * FMath::Sin(Angle) + P.Z * FMath::Cos(Angle)) * 2.0));
			}
		}
		for (int32 Y = 0; Y + 1 < Side; ++Y)
		{
			for (int32 X = 0; X + 1 < Side; ++X)
			{
				const uint32 A = Y * Side + X, B = A + 1, C = A + Side, D = C + 1;
				OutIndices.Append({A, B, D, A, D, C});
			}
		}
	}

	FTeskuUsdAssetInfo Asking(ETeskuColliderApproximation Approximation)
	{
		FTeskuUsdAssetInfo Info;
		FTeskuUsdCollider& Collider = Info.Colliders.AddDefaulted_GetRef();
		Collider.Approximation = Approximation;
		Collider.bEnabled = true;
		return Info;
	}
}

int main()
{
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Temp/HullBench/SM_Sphere")), UStaticMesh::StaticClass(), TEXT("SM_Sphere"), RF_Public | RF_Standalone);
	*Mesh->CreateMeshDescription(0) = UE::Tests::LatLongSphere(100.0f, 501, 1000);
	Mesh->CommitMeshDescription(0);
	std::printf("sphere: %d vertices, %d triangles\n", Mesh->GetMeshDescription(0)->Vertices().Num(), Mesh->GetMeshDescription(0)->Triangles().Num());
	UE::Benchmarks::FStallMeter Meter;

	auto Run = [&](const char* Name, ETeskuColliderApproximation Approximation, bool bNoDecomposition)
	{
		UE::Testing::SetConvexDecompositionYieldsNothing(bNoDecomposition);
		TArray<FString> Warnings;
		const double Start = UE::Benchmarks::NowSeconds();
		Meter.Measure(Name, [&] { FTeskuPhysicsBuilder::BuildCollisionFromPackage(Mesh, Asking(Approximation), ETeskuCollisionMode::UsdThenConvex, Warnings); });
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		UE::Testing::SetConvexDecompositionYieldsNothing(false);
		const UBodySetup* Body = Mesh->GetBodySetup();
		int32 Hulls = 0;
		int32 Points = 0;
		bool bWorkedOut = true;
		for (const FKConvexElem& Hull : Body ? Body->AggGeom.ConvexElems : TArray<FKConvexElem>())
		{
			++Hulls;
			Points += Hull.VertexData.Num();
			bWorkedOut &= !Hull.IndexData.IsEmpty();
		}
		const bool bBuilt = Hulls > 0 && bWorkedOut;
		std::printf("%-34s %s: %d hulls, %d points, %.3f s, peak memory %.1f MiB%s\n", Name, bBuilt ? "built" : "FAILED", Hulls, Points, Seconds,
			UE::Benchmarks::PeakMiB(), Warnings.IsEmpty() ? "" : (" (" + FString(Warnings[0]).ToUtf8() + ")").c_str());
		return bBuilt;
	};
	bool bAll = Run("one hull of at most 64 points", ETeskuColliderApproximation::ConvexHull, false);
	bAll &= Run("one hull of every vertex", ETeskuColliderApproximation::ConvexHull, true);
	bAll &= Run("16 hulls of at most 32 points", ETeskuColliderApproximation::ConvexDecomposition, false);

	// The reference: the qhull of every vertex alone, as the worker runs it.
	const FTeskuLod0Geometry Geometry = FTeskuPhysicsBuilder::CollectLod0Geometry(Mesh);
	const double Start = UE::Benchmarks::NowSeconds();
	const TArray<FKConvexElem> Alone = FTeskuPhysicsBuilder::MakeSingleHull(Geometry);
	std::printf("%-34s %.3f s, %d triangles (reference: the work itself)\n", "hull of every vertex alone", UE::Benchmarks::NowSeconds() - Start,
		Alone.IsEmpty() ? 0 : Alone[0].IndexData.Num() / 3);

	TArray<FVector3f> GridVertices;
	TArray<uint32> GridIndices;
	BumpyGrid(GridVertices, GridIndices);
	// Built and reference in turn, three times each: the machine's speed drifts, the best of each is shown.
	auto GridHull = [&](bool bFilter, double& InOutBest, int64& OutHanded)
	{
		UE::Testing::SetConvexHullPointFilter(bFilter);
		const int64 Handed = UE::Testing::NumPointsHandedToHulls();
		const double GridStart = UE::Benchmarks::NowSeconds();
		TArray<FKConvexElem> Hulls = DecomposeMeshToConvexElems(GridVertices, GridIndices, 1, 64);
		InOutBest = FMath::Min(InOutBest, UE::Benchmarks::NowSeconds() - GridStart);
		UE::Testing::SetConvexHullPointFilter(true);
		OutHanded = UE::Testing::NumPointsHandedToHulls() - Handed;
		return Hulls;
	};
	double BestBuilt = UE_DOUBLE_BIG_NUMBER;
	double BestEvery = UE_DOUBLE_BIG_NUMBER;
	int64 HandedBuilt = 0;
	int64 HandedEvery = 0;
	TArray<FKConvexElem> GridBuilt;
	TArray<FKConvexElem> GridEvery;
	for (int32 Round = 0; Round < 3; ++Round)
	{
		GridBuilt = GridHull(true, BestBuilt, HandedBuilt);
		GridEvery = GridHull(false, BestEvery, HandedEvery);
	}
	const bool bGridSame = GridBuilt.Num() == 1 && GridEvery.Num() == 1 && GridBuilt[0].VertexData == GridEvery[0].VertexData;
	std::printf("%-34s %.3f s (best of 3), %d points kept, %lld of %d vertices handed to qhull\n", "hull of the bumpy grid", BestBuilt,
		GridBuilt.IsEmpty() ? 0 : GridBuilt[0].VertexData.Num(), (long long)HandedBuilt, GridVertices.Num());
	std::printf("%-34s %.3f s (best of 3), %lld vertices handed to qhull (reference)\n", "the same, every vertex to qhull", BestEvery, (long long)HandedEvery);
	std::printf("%-34s %s\n", "the two grid hulls", bGridSame ? "the same points" : "DIFFER");
	bAll &= bGridSame;
	Meter.Print();
	return bAll ? 0 : 1;
}
