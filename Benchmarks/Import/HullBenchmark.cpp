// Simple collision of a 1,000,000-triangle sphere, built as an import builds it: one hull of at most
// 64 points (the convex-hull collider), one hull of every vertex (that collider when no
// decomposition is found) and a 16-hull decomposition of at most 32 points each. The hulls are
// worked out on a job worker while the game thread keeps its loop running; prints the time of each
// build, the memory high-water mark, the longest game-thread stall, and as the reference measured
// in the same run the one hull of every vertex worked out alone.
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/ConvexElem.h"
#include "StaticMeshAttributes.h"
#include "Testing/ConvexDecompTesting.h"
#include "UObject/Package.h"

#include <cstdio>

namespace
{
	/** A latitude-longitude sphere of 2 x Segments x (Rings - 1) triangles, one vertex per position. */
	FMeshDescription HullBenchSphere(float Radius, int32 Rings, int32 Segments)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexID> Vertices;
		auto Add = [&](const FVector& P)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = FVector3f(P);
			Vertices.Add(Vertex);
		};
		Add(FVector(0, 0, Radius));
		for (int32 Ring = 1; Ring < Rings; ++Ring)
		{
			const double Theta = UE_DOUBLE_PI * Ring / Rings;
			for (int32 Segment = 0; Segment < Segments; ++Segment)
			{
				const double Phi = 2.0 * UE_DOUBLE_PI * Segment / Segments;
				Add(FVector(FMath::Sin(Theta) * FMath::Cos(Phi), FMath::Sin(Theta) * FMath::Sin(Phi), FMath::Cos(Theta)) * Radius);
			}
		}
		Add(FVector(0, 0, -Radius));
		auto Triangle = [&](int32 A, int32 B, int32 C)
		{
			TArray<FVertexInstanceID> Corners;
			for (const int32 Index : {A, B, C}) { Corners.Add(Mesh.CreateVertexInstance(Vertices[Index])); }
			Mesh.CreateTriangle(Group, Corners);
		};
		const int32 Bottom = Vertices.Num() - 1;
		auto At = [Segments](int32 Ring, int32 Segment) { return 1 + (Ring - 1) * Segments + (Segment % Segments); };
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			Triangle(0, At(1, Segment + 1), At(1, Segment));
			for (int32 Ring = 1; Ring + 1 < Rings; ++Ring)
			{
				Triangle(At(Ring, Segment), At(Ring, Segment + 1), At(Ring + 1, Segment));
				Triangle(At(Ring, Segment + 1), At(Ring + 1, Segment + 1), At(Ring + 1, Segment));
			}
			Triangle(Bottom, At(Rings - 1, Segment), At(Rings - 1, Segment + 1));
		}
		return Mesh;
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
	*Mesh->CreateMeshDescription(0) = HullBenchSphere(100.0f, 501, 1000);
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
