/*
 * Builds simple collision, a single box or a single convex hull, from a mesh's vertices and stores
 * it on a static mesh. SetStaticMeshCollisionFromMesh collects the points, MakeCollisionFromPoints
 * picks the shape, and SetStaticMeshSimpleCollision replaces the asset's shapes and rebuilds its
 * physics data. When a hull is wanted, SimplifiedHullPoints limits its detail by growing a small
 * hull towards the farthest remaining point.
 */
#include "GeometryScript/CollisionFunctions.h"

#include "Engine/StaticMesh.h"
#include "PhysicsEngine/BodySetup.h"
#include "PhysicsEngine/BoxElem.h"
#include "PhysicsEngine/ConvexElem.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_CollisionFunctions)

namespace Tesku::Private::CollisionFunctions
{
	// The largest signed distance from the point to the plane of a hull triangle: positive
	// outside, negative inside, given triangles whose normals point outward. Past an edge it is
	// less than the true distance: for a unit cube and the point (2, 2, 0.5) it is 1, not 1.41.
	// With no triangles it is a huge negative number.
	double DistanceOutside(const TArray<FVector>& Hull, const TArray<int32>& Triangles, const FVector& Point)
	{
		double Outside = -UE_DOUBLE_BIG_NUMBER;
		for (int32 Index = 0; Index + 2 < Triangles.Num(); Index += 3)
		{
			const FVector& A = Hull[Triangles[Index]];
			const FVector N = FVector::CrossProduct(Hull[Triangles[Index + 1]] - A, Hull[Triangles[Index + 2]] - A).GetSafeNormal();
			Outside = FMath::Max(Outside, FVector::DotProduct(Point - A, N));
		}
		return Outside;
	}

	bool IsAlignedBox(const TArray<FVector>& Hull, const FBox& Box)
	{
		if (Hull.Num() != 8) { return false; }
		// Relative to the longest side, but never below 1e-4: a box 200 long allows 0.02.
		const double Tolerance = 1e-4 * FMath::Max(Box.GetSize().GetMax(), 1.0);
		for (const FVector& P : Hull)
		{
			for (int32 Axis = 0; Axis < 3; ++Axis)
			{
				if (FMath::Abs(P[Axis] - Box.Min[Axis]) > Tolerance && FMath::Abs(P[Axis] - Box.Max[Axis]) > Tolerance) { return false; }
			}
		}
		return true;
	}

	// Thin sides grow evenly about the centre: a flat 100 by 100 by 0 box with a minimum of 1
	// becomes 100 by 100 by 1.
	FKBoxElem BoxAround(const FBox& Box, double MinThickness)
	{
		const FVector Size = Box.GetSize().ComponentMax(FVector(MinThickness));
		FKBoxElem Elem(Size.X, Size.Y, Size.Z);
		Elem.Center = Box.GetCenter();
		return Elem;
	}
}

namespace UE::Geometry
{
	TArray<FVector> SimplifiedHullPoints(const TArray<FVector>& Points, int32 MaxFaces)
	{
		using namespace Tesku::Private::CollisionFunctions;
		TArray<FVector> Candidates;
		// The hull's corners, each once, in the order of the points.
		TArray<int32> CornerIds = UE::PhysicsEngine::ComputeConvexHull(Points);
		// The hull comes as three indices per triangle, so each corner is repeated; sorting puts
		// the repeats side by side for the loop below. A cube gives 36 indices for 8 corners.
		CornerIds.Sort();
		for (int32 Index = 0; Index < CornerIds.Num(); ++Index)
		{
			if (Index == 0 || CornerIds[Index] != CornerIds[Index - 1]) { Candidates.Add(Points[CornerIds[Index]]); }
		}
		// Fewer than four corners enclose no volume. MakeCollisionFromPoints tests for this and
		// uses a box instead.
		if (Candidates.Num() < 4) { return Candidates; }
		// A hull of V vertices has 2V - 4 triangles: a larger set can never fit the budget, so its full hull (slow for
		// tens of thousands of points) is not worth building.
		const bool bMayFit = (int64)Candidates.Num() <= ((int64)MaxFaces + 4) / 2;
		// For 12 faces the limit is (12 + 4) / 2 = 8 corners, which a cube just meets with its 12
		// triangles. The sum is in 64 bits because MaxFaces may be MAX_int32.
		if (bMayFit && UE::PhysicsEngine::ComputeConvexHull(Candidates).Num() / 3 <= MaxFaces) { return Candidates; }
		// Start from a volume: the points farthest along the axes.
		TArray<FVector> Chosen;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			int32 Low = 0, High = 0;
			for (int32 Index = 1; Index < Candidates.Num(); ++Index)
			{
				if (Candidates[Index][Axis] < Candidates[Low][Axis]) { Low = Index; }
				if (Candidates[Index][Axis] > Candidates[High][Axis]) { High = Index; }
			}
			// One point can be extreme along several axes, so there may be fewer than six.
			Chosen.AddUnique(Candidates[Low]);
			Chosen.AddUnique(Candidates[High]);
		}
		TArray<int32> Triangles = UE::PhysicsEngine::ComputeConvexHull(Chosen);
		while (true)
		{
			int32 Best = INDEX_NONE;
			double BestDistance = 0.0;
			for (int32 Index = 0; Index < Candidates.Num(); ++Index)
			{
				// While the chosen points have no hull, every candidate counts as 1 away, so the
				// first one not yet chosen is added until a volume appears.
				const double Distance = Triangles.Num() > 0 ? DistanceOutside(Chosen, Triangles, Candidates[Index]) : 1.0;
				if (Distance > BestDistance && !Chosen.Contains(Candidates[Index])) { BestDistance = Distance; Best = Index; }
			}
			if (Best == INDEX_NONE) { break; }
			TArray<FVector> Next = Chosen;
			Next.Add(Candidates[Best]);
			TArray<int32> NextTriangles = UE::PhysicsEngine::ComputeConvexHull(Next);
			// The addition that breaks the budget is discarded whole and growth stops, even if a
			// nearer point might still have fitted.
			if (NextTriangles.Num() / 3 > MaxFaces) { break; }
			Chosen = MoveTemp(Next);
			Triangles = MoveTemp(NextTriangles);
		}
		return Chosen;
	}
}

FKAggregateGeom UE::Geometry::MakeCollisionFromPoints(const TArray<FVector>& Points, const FGeometryScriptCollisionFromMeshOptions& Options)
{
	using namespace Tesku::Private::CollisionFunctions;
	FKAggregateGeom Shapes;
	const FBox Box(Points);
	const bool bBoxes = Options.Method == EGeometryScriptCollisionGenerationMethod::AlignedBoxes
		|| Options.Method == EGeometryScriptCollisionGenerationMethod::OrientedBoxes
		|| Options.Method == EGeometryScriptCollisionGenerationMethod::MinVolumeShapes;
	// Four faces make a tetrahedron, the smallest closed hull, so lower targets are raised to
	// that. Without simplification the budget is unlimited.
	const TArray<FVector> Hull = bBoxes ? TArray<FVector>() : SimplifiedHullPoints(Points, Options.bSimplifyHulls ? FMath::Max(Options.ConvexHullTargetFaceCount, 4) : MAX_int32);
	if (bBoxes || Hull.Num() < 4 || (Options.bAutoDetectBoxes && IsAlignedBox(Hull, Box)))
	{
		Shapes.BoxElems.Add(BoxAround(Box, Options.MinThickness));
	}
	else
	{
		FKConvexElem Convex;
		Convex.VertexData = Hull;
		// Derives the element's bounds from VertexData, so it has to follow the assignment.
		Convex.UpdateElemBox();
		Shapes.ConvexElems.Add(MoveTemp(Convex));
	}
	return Shapes;
}

void UE::Geometry::SetStaticMeshSimpleCollision(UStaticMesh& Asset, FKAggregateGeom&& Shapes, bool bEmitTransaction)
{
	// Modify records the state for undo, so it comes before the first change; the body setup gets
	// its own call once it is certain to exist.
	if (bEmitTransaction) { Asset.Modify(); }
	Asset.CreateBodySetup();
	UBodySetup* BodySetup = Asset.GetBodySetup();
	if (bEmitTransaction) { BodySetup->Modify(); }
	// Clears shapes of every kind, spheres and capsules included. Only boxes and hulls are then
	// added, the two kinds MakeCollisionFromPoints makes.
	BodySetup->AggGeom.EmptyElements();
	BodySetup->AggGeom.BoxElems.Append(MoveTemp(Shapes.BoxElems));
	BodySetup->AggGeom.ConvexElems.Append(MoveTemp(Shapes.ConvexElems));
	// The cooked data still describes the old shapes and has to be discarded before the physics
	// meshes are created again.
	BodySetup->InvalidatePhysicsData();
	BodySetup->CreatePhysicsMeshes();
	Asset.bCustomizedCollision = true;
	Asset.MarkPackageDirty();
}

// Returns the target asset on every path, so failure shows only in Debug; the asset is then
// unchanged.
UStaticMesh* UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(UDynamicMesh* FromDynamicMesh, UStaticMesh* ToStaticMeshAsset,
	FGeometryScriptCollisionFromMeshOptions Options, FGeometryScriptSetStaticMeshCollisionOptions StaticMeshCollisionOptions, UGeometryScriptDebug* Debug)
{
	if (!FromDynamicMesh || !ToStaticMeshAsset)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The dynamic mesh or the static mesh is null.")));
		return ToStaticMeshAsset;
	}
	TArray<FVector> Points;
	FromDynamicMesh->ProcessMesh([&Points](const FDynamicMesh3& Mesh)
	{
		// Vertex ids can have gaps after edits, so the live ids are walked instead of counting up
		// from zero.
		for (const int32 Vid : Mesh.VertexIndices()) { Points.Add(Mesh.GetVertex(Vid)); }
	});
	if (Points.Num() == 0)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The mesh has no vertices to collide with.")));
		return ToStaticMeshAsset;
	}
	SetStaticMeshSimpleCollision(*ToStaticMeshAsset, MakeCollisionFromPoints(Points, Options), StaticMeshCollisionOptions.bEmitTransaction || Options.bEmitTransaction);
	return ToStaticMeshAsset;
}
