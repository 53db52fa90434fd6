// Simple collision of a 1,000,000-triangle sphere: one hull of at most 64 points (the convex-hull
// collider), one hull of every vertex made when the physics meshes are cooked, and a 16-hull
// decomposition of at most 32 points each; prints the time of each, the memory high-water mark and
// the longest game-thread stall (the import builds collision there, each build one step).
#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "PhysicsEngine/BodySetup.h"
#include "UObject/Package.h"

#include <cstdio>

namespace
{
	/** A latitude-longitude sphere of 2 x Segments x (Rings - 1) triangles. */
	FTeskuLod0Geometry HullBenchSphere(float Radius, int32 Rings, int32 Segments)
	{
		FTeskuLod0Geometry Geometry;
		Geometry.Vertices.Add(FVector3f(0, 0, Radius));
		for (int32 Ring = 1; Ring < Rings; ++Ring)
		{
			const double Theta = UE_DOUBLE_PI * Ring / Rings;
			for (int32 Segment = 0; Segment < Segments; ++Segment)
			{
				const double Phi = 2.0 * UE_DOUBLE_PI * Segment / Segments;
				Geometry.Vertices.Add(FVector3f(FVector(FMath::Sin(Theta) * FMath::Cos(Phi), FMath::Sin(Theta) * FMath::Sin(Phi), FMath::Cos(Theta)) * Radius));
			}
		}
		Geometry.Vertices.Add(FVector3f(0, 0, -Radius));
		const int32 Bottom = Geometry.Vertices.Num() - 1;
		auto At = [Segments](int32 Ring, int32 Segment) { return 1 + (Ring - 1) * Segments + (Segment % Segments); };
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			Geometry.Indices.Append({0, At(1, Segment + 1), At(1, Segment)});
			for (int32 Ring = 1; Ring + 1 < Rings; ++Ring)
			{
				Geometry.Indices.Append({At(Ring, Segment), At(Ring, Segment + 1), At(Ring + 1, Segment)});
				Geometry.Indices.Append({At(Ring, Segment + 1), At(Ring + 1, Segment + 1), At(Ring + 1, Segment)});
			}
			Geometry.Indices.Append({Bottom, At(Rings - 1, Segment), At(Rings - 1, Segment + 1)});
		}
		for (const FVector3f& Vertex : Geometry.Vertices) { Geometry.Bounds += FVector(Vertex); }
		return Geometry;
	}
}

int main()
{
	const FTeskuLod0Geometry Sphere = HullBenchSphere(100.0f, 501, 1000);
	std::printf("sphere: %d vertices, %d triangles\n", Sphere.Vertices.Num(), Sphere.Indices.Num() / 3);
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Temp/HullBench/SM_Sphere")), UStaticMesh::StaticClass(), TEXT("SM_Sphere"), RF_Public | RF_Standalone);
	Mesh->CreateBodySetup();
	UBodySetup* Body = Mesh->GetBodySetup();
	UE::Benchmarks::FStallMeter Meter;

	auto Run = [&](const char* Name, TFunctionRef<bool()> Build)
	{
		Body->RemoveSimpleCollision();
		const double Start = UE::Benchmarks::NowSeconds();
		const bool bBuilt = Meter.Measure(Name, [&] {
			const bool bMade = Build();
			Body->CreatePhysicsMeshes();
			return bMade;
		});
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		int32 Points = 0;
		for (const FKConvexElem& Hull : Body->AggGeom.ConvexElems) { Points += Hull.VertexData.Num(); }
		std::printf("%-34s %s: %d hulls, %d points, %.3f s, peak memory %.1f MiB\n", Name, bBuilt ? "built" : "FAILED", Body->AggGeom.ConvexElems.Num(), Points,
			Seconds, UE::Benchmarks::PeakMiB());
		return bBuilt;
	};
	bool bAll = Run("one hull of at most 64 points", [&] { return FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Sphere, 1, 64); });
	bAll &= Run("one hull of every vertex", [&] { return FTeskuPhysicsBuilder::AddSingleHull(Mesh, Sphere); });
	bAll &= Run("16 hulls of at most 32 points", [&] { return FTeskuPhysicsBuilder::AddDecomposedHulls(Mesh, Sphere, 16, 32); });
	Meter.Print();
	return bAll ? 0 : 1;
}
