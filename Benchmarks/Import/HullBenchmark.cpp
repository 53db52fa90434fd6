// Simple collision of a 1,000,000-triangle sphere, built as an import builds it: one hull of at most
// 64 points (the convex-hull collider), one hull of every vertex (that collider when no
// decomposition is found) and a 16-hull decomposition of at most 32 points each. The hulls are
// worked out on a job worker while the game thread keeps its loop running; prints the time of each
// build, the memory high-water mark, the longest game-thread stall, and as the reference measured
// in the same run the one hull of every vertex worked out alone.
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "../../Tests/Support/TestSphereMesh.h"
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexDecompTesting.h"
#include "UObject/Package.h"

#include <cstdio>

namespace
{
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
	Meter.Print();
	return bAll ? 0 : 1;
}
