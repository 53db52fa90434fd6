/*
 * Builds one convex hull per geometry from its vertices and links it to the geometry's bone. Each
 * build first stores its settings in LastRequest, which the testing functions read and reset; the
 * hulls themselves do not depend on those settings. Existing hulls are discarded, not merged.
 */
#include "GeometryCollection/GeometryCollectionConvexUtility.h"

#include "GeometryCollection/GeometryCollection.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexUtilityTesting.h"

namespace
{
	UE::Testing::FConvexHullRequest LastRequest;
}

UE::Testing::FConvexHullRequest UE::Testing::GetLastConvexHullRequest() { return LastRequest; }
void UE::Testing::ResetConvexHullRequests() { LastRequest = UE::Testing::FConvexHullRequest(); }

bool FGeometryCollectionConvexUtility::HasConvexHullData(const FGeometryCollection* Collection)
{
	return Collection && Collection->HasConvexHulls();
}

void FGeometryCollectionConvexUtility::CreateNonOverlappingConvexHullData(FGeometryCollection* Collection, double FractionAllowRemove,
	double SimplificationDistanceThreshold, double CanExceedFraction, EConvexOverlapRemoval OverlapRemovalMethod, double OverlapRemovalShrinkPercent)
{
	// Recorded before the null check, so a call without a collection is counted too.
	LastRequest.FractionAllowRemove = FractionAllowRemove;
	LastRequest.SimplificationDistanceThreshold = SimplificationDistanceThreshold;
	LastRequest.CanExceedFraction = CanExceedFraction;
	LastRequest.OverlapRemovalMethod = OverlapRemovalMethod;
	LastRequest.OverlapRemovalShrinkPercent = OverlapRemovalShrinkPercent;
	++LastRequest.Calls;
	if (!Collection) { return; }

	Collection->ConvexHull.Reset();
	Collection->TransformToConvexIndex.Init(INDEX_NONE, Collection->Transform.Num());
	for (int32 Geometry = 0; Geometry < Collection->TransformIndex.Num(); ++Geometry)
	{
		const int32 Bone = Collection->TransformIndex[Geometry];
		if (!Collection->Transform.IsValidIndex(Bone)) { continue; }
		TArray<FVector> Points;
		const int32 First = Collection->VertexStart[Geometry];
		for (int32 Vertex = First; Vertex < First + Collection->VertexCount[Geometry]; ++Vertex) { Points.Add(FVector(Collection->Vertex[Vertex])); }
		TArray<int32> Triangles = UE::PhysicsEngine::ComputeConvexHull(Points);
		// No triangles means no hull could be made; the bone keeps INDEX_NONE.
		if (Triangles.IsEmpty()) { continue; }
		// Only the points the hull uses are kept, renumbered in order of use.
		FGeometryCollectionConvexHull Hull;
		TMap<int32, int32> Renumbered;
		for (const int32 Corner : Triangles)
		{
			const int32* Known = Renumbered.Find(Corner);
			// Corners 7, 2, 9 and 7, 9, 4 become indices 0, 1, 2 and 0, 2, 3, with points 7, 2, 9,
			// 4 stored in that order.
			Hull.Indices.Add(Known ? *Known : Renumbered.Add(Corner, Hull.Points.Add(Points[Corner])));
		}
		Collection->TransformToConvexIndex[Bone] = Collection->ConvexHull.Add(MoveTemp(Hull));
	}
	// An empty index array is how the collection says it has no hulls, and AddElements then leaves
	// it empty.
	if (Collection->ConvexHull.IsEmpty()) { Collection->TransformToConvexIndex.Reset(); }
}
