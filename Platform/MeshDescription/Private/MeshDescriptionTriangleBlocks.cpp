// Triangles made in blocks. A block of a million triangles made one corner at a time spent most of
// its time matching each corner pair against the edges at its vertex; here the pairs are gathered
// by their lower vertex once, and what each triangle, edge and instance owns is written in ranges
// over threads. The elements, ids and lists are those CreateTriangle one after another makes.
#include "MeshDescription.h"

#include "Async/ParallelFor.h"
#include "OwnedListsInParallel.h"

#include <algorithm>
#include <memory>

namespace
{
	/** Triangles, corners or edges per range when a block's work is spread over threads. */
	constexpr int32 BlockBatch = 16384;

	/** The edge of corner Corner runs from its vertex to the next corner's. */
	inline int32 NextCorner(int32 Corner) { return Corner % 3 == 2 ? Corner - 2 : Corner + 1; }
}

FTriangleID FMeshDescription::CreateTriangles(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> Corners)
{
	check(Corners.Num() % 3 == 0 && IsPolygonGroupValid(PolygonGroupID));
	const int32 Count = Corners.Num() / 3;
	if (Count == 0) { return FTriangleID(INDEX_NONE); }
	const int32 FirstPolygon = PolygonElements.AddBlock(Count).GetValue();
	GrowPolygonSlots();
	const int32 FirstTriangle = TriangleElements.AddBlock(Count).GetValue();
	GrowTriangleSlots();
	FDerivedLinks& Lists = Links();
	TArray<FPolygonID>& GroupPolygons = Lists.GroupToPolygons[PolygonGroupID.GetValue()];
	GroupPolygons.Reserve(GroupPolygons.Num() + Count);
	for (int32 Index = 0; Index < Count; ++Index) { GroupPolygons.Add(FPolygonID(FirstPolygon + Index)); }

	if (EdgeElements.NeedsCompact())
	{
		// A freed edge slot is taken by the next edge made: one triangle after another, as they come.
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FPolygonID PolygonID(FirstPolygon + Index);
			const FVertexInstanceID* Triangle = Corners.GetData() + Index * 3;
			TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour[PolygonID.GetValue()];
			Contour.Reset();
			for (int32 Corner = 0; Corner < 3; ++Corner) { Contour.Add(Triangle[Corner]); }
			Lists.PolygonToTriangles[PolygonID.GetValue()].Reset();
			PolygonToGroup[PolygonID.GetValue()] = PolygonGroupID;
			CreateTriangleInPolygon(FTriangleID(FirstTriangle + Index), PolygonID, PolygonGroupID, Triangle, nullptr);
		}
		return FTriangleID(FirstTriangle);
	}

	// What each triangle and its polygon own alone.
	const FVertexInstanceID* CornerIDs = Corners.GetData();
	const FVertexID* InstanceVertices = InstanceToVertex.GetData();
	FVertexInstanceID* TriangleInstances = TriangleToInstances.GetData() + FirstTriangle * 3;
	FVertexID* TriangleVertices = TriangleToVertices.GetData() + FirstTriangle * 3;
	// Each corner's edge by its two ends, the lower and the higher vertex: read over and over below.
	const int32 NumCorners = Count * 3;
	const std::unique_ptr<int32[]> LowerEnds = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumCorners));
	const std::unique_ptr<int32[]> HigherEnds = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumCorners));
	const TArrayView<const uint8> InstanceUsed = VertexInstanceElements.GetUsedFlags();
	ParallelForRanges(Count, BlockBatch, [&](int32 First, int32 End) {
		TMeshIDList<FVertexInstanceID, 4>* Contours = PolygonToContour.GetData() + FirstPolygon;
		TMeshIDList<FTriangleID, 2>* PolygonTriangles = Lists.PolygonToTriangles.GetData() + FirstPolygon;
		FPolygonGroupID* PolygonGroups = PolygonToGroup.GetData() + FirstPolygon;
		FPolygonID* TrianglePolygons = TriangleToPolygon.GetData() + FirstTriangle;
		FPolygonGroupID* TriangleGroups = TriangleToGroup.GetData() + FirstTriangle;
		for (int32 Index = First; Index < End; ++Index)
		{
			Contours[Index].Reset();
			for (int32 Corner = Index * 3; Corner < Index * 3 + 3; ++Corner)
			{
				const FVertexInstanceID InstanceID = CornerIDs[Corner];
				// IsVertexInstanceValid through the flags themselves: millions of corners.
				check(InstanceID.GetValue() >= 0 && InstanceID.GetValue() < InstanceUsed.Num() && InstanceUsed.GetData()[InstanceID.GetValue()]);
				Contours[Index].Add(InstanceID);
				TriangleInstances[Corner] = InstanceID;
				TriangleVertices[Corner] = InstanceVertices[InstanceID.GetValue()];
			}
			for (int32 Corner = Index * 3; Corner < Index * 3 + 3; ++Corner)
			{
				const int32 From = TriangleVertices[Corner].GetValue();
				const int32 To = TriangleVertices[Corner == Index * 3 + 2 ? Index * 3 : Corner + 1].GetValue();
				LowerEnds[Corner] = FMath::Min(From, To);
				HigherEnds[Corner] = FMath::Max(From, To);
			}
			PolygonTriangles[Index].Reset();
			PolygonTriangles[Index].Add(FTriangleID(FirstTriangle + Index));
			PolygonGroups[Index] = PolygonGroupID;
			TrianglePolygons[Index] = FPolygonID(FirstPolygon + Index);
			TriangleGroups[Index] = PolygonGroupID;
		}
	});

	// Each instance lists its triangles in triangle order, once each.
	{
		int32 LowestInstance = MAX_int32;
		int32 HighestInstance = 0;
		for (int32 Corner = 0; Corner < Count * 3; ++Corner)
		{
			LowestInstance = FMath::Min(LowestInstance, CornerIDs[Corner].GetValue());
			HighestInstance = FMath::Max(HighestInstance, CornerIDs[Corner].GetValue());
		}
		TMeshIDList<FTriangleID, 3>* InstanceTriangles = Lists.InstanceToTriangles.GetData();
		UE::MeshDescription::Private::VisitByOwner(Count * 3, LowestInstance, HighestInstance,
			[CornerIDs](int32 Corner, auto&& Emit) { Emit(CornerIDs[Corner].GetValue()); },
			[InstanceTriangles, FirstTriangle](int32 Corner, int32 Instance) { InstanceTriangles[Instance].AddUnique(FTriangleID(FirstTriangle + Corner / 3)); });
	}

	// The corners' vertex pairs in order of their lower vertex, then their higher one, then the corner:
	// one stable counting pass by the lower vertex, then each bucket (a few corners) put in order by
	// the higher one where it is walked. A pair's corners come together, in corner order.
	int32 LowestVertex = MAX_int32;
	int32 HighestVertex = 0;
	for (int32 Corner = 0; Corner < NumCorners; ++Corner)
	{
		LowestVertex = FMath::Min(LowestVertex, TriangleVertices[Corner].GetValue());
		HighestVertex = FMath::Max(HighestVertex, TriangleVertices[Corner].GetValue());
	}
	const int32* Lower = LowerEnds.get();
	const int32* Higher = HigherEnds.get();
	const int32 NumBuckets = HighestVertex - LowestVertex + 1;
	// Scratch written whole before it is read: made without clearing, millions of corners each.
	const std::unique_ptr<int32[]> BucketStarts = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumBuckets) + 1);
	const std::unique_ptr<int32[]> Bucketed = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumCorners));
	{
		// The corners are cut into a few ranges in order, each counted and placed by one thread: a range's
		// corners of a bucket go after those of the ranges before it, so the order is the one a single pass gives.
		const int32 NumRanges = FMath::Clamp(NumCorners / (BlockBatch * 16), 1, 4);
		TArray<int32> Fill;
		Fill.SetNumZeroed(NumBuckets * NumRanges);
		auto RangeStart = [NumCorners, NumRanges](int32 Range) { return int32(int64(NumCorners) * Range / NumRanges); };
		ParallelForRanges(NumRanges, 1, [&](int32 FirstRange, int32 EndRange) {
			for (int32 Range = FirstRange; Range < EndRange; ++Range)
			{
				int32* Counts = Fill.GetData() + int64(Range) * NumBuckets;
				for (int32 Corner = RangeStart(Range), End = RangeStart(Range + 1); Corner < End; ++Corner) { ++Counts[Lower[Corner] - LowestVertex]; }
			}
		});
		// Each range's count of a bucket becomes where its first corner of the bucket goes.
		int32 Placed = 0;
		for (int32 Bucket = 0; Bucket < NumBuckets; ++Bucket)
		{
			BucketStarts[Bucket] = Placed;
			for (int32 Range = 0; Range < NumRanges; ++Range)
			{
				int32& Slot = Fill.GetData()[int64(Range) * NumBuckets + Bucket];
				const int32 InRange = Slot;
				Slot = Placed;
				Placed += InRange;
			}
		}
		BucketStarts[NumBuckets] = Placed;
		int32* Out = Bucketed.get();
		ParallelForRanges(NumRanges, 1, [&](int32 FirstRange, int32 EndRange) {
			for (int32 Range = FirstRange; Range < EndRange; ++Range)
			{
				int32* Next = Fill.GetData() + int64(Range) * NumBuckets;
				for (int32 Corner = RangeStart(Range), End = RangeStart(Range + 1); Corner < End; ++Corner) { Out[Next[Lower[Corner] - LowestVertex]++] = Corner; }
			}
		});
	}
	const int32* Starts = BucketStarts.get();

	// Each corner's edge: one from before the block found at its start vertex (the first whose ends
	// match, as a lookup one corner at a time finds it), else the new edge of the pair's first corner.
	// Leaders holds that first corner, or INDEX_NONE where an edge from before the block was found.
	const std::unique_ptr<int32[]> Leaders = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumCorners));
	const std::unique_ptr<int32[]> CornerEdges = std::make_unique_for_overwrite<int32[]>(SIZE_T(NumCorners));
	int32* LeaderOf = Leaders.get();
	int32* EdgeOf = CornerEdges.get();
	int32* Order = Bucketed.get();
	ParallelForRanges(NumBuckets, BlockBatch, [&](int32 FirstBucket, int32 EndBucket) {
		// A bucket's corners in order of their higher vertex, in corner order among equals: the
		// order a stable pass by the higher vertex before the one by the lower would give.
		for (int32 Bucket = FirstBucket; Bucket < EndBucket; ++Bucket)
		{
			int32* First = Order + Starts[Bucket];
			int32* End = Order + Starts[Bucket + 1];
			if (End - First > 32)
			{
				std::sort(First, End, [Higher](int32 A, int32 B) { return Higher[A] != Higher[B] ? Higher[A] < Higher[B] : A < B; });
				continue;
			}
			for (int32* Item = First + 1; Item < End; ++Item)
			{
				const int32 Corner = *Item;
				const int32 Key = Higher[Corner];
				int32* Into = Item;
				for (; Into > First && Higher[Into[-1]] > Key; --Into) { Into[0] = Into[-1]; }
				*Into = Corner;
			}
		}
		const FVertexID* Ends = EdgeToVertices.GetData();
		const TMeshIDList<FEdgeID, 6>* VertexEdges = Lists.VertexToEdges.GetData();
		int32 RunHigher = INDEX_NONE;
		int32 RunLeader = INDEX_NONE;
		for (int32 Item = Starts[FirstBucket]; Item < Starts[EndBucket]; ++Item)
		{
			const int32 Corner = Order[Item];
			const FVertexID From = TriangleVertices[Corner];
			const FVertexID To = TriangleVertices[NextCorner(Corner)];
			// A bucket's first item starts a run even when the bucket before ended on the same higher vertex.
			if (Item == Starts[FirstBucket] || Higher[Corner] != RunHigher || Lower[Corner] != Lower[Order[Item - 1]])
			{
				RunHigher = Higher[Corner];
				RunLeader = INDEX_NONE;
			}
			EdgeOf[Corner] = INDEX_NONE;
			for (const FEdgeID Candidate : VertexEdges[From.GetValue()])
			{
				const FVertexID A = Ends[Candidate.GetValue() * 2];
				const FVertexID B = Ends[Candidate.GetValue() * 2 + 1];
				if ((A == From && B == To) || (A == To && B == From)) { EdgeOf[Corner] = Candidate.GetValue(); break; }
			}
			if (EdgeOf[Corner] != INDEX_NONE) { LeaderOf[Corner] = INDEX_NONE; continue; }
			if (RunLeader == INDEX_NONE) { RunLeader = Corner; }
			LeaderOf[Corner] = RunLeader;
		}
	});

	// New edges take the next slots at the end in the order their first corners come.
	const int32 FirstEdge = EdgeElements.GetArraySize();
	int32 NewEdges = 0;
	for (int32 Corner = 0; Corner < NumCorners; ++Corner) { NewEdges += LeaderOf[Corner] == Corner ? 1 : 0; }
	TArray<int32> EdgeLeaders;
	EdgeLeaders.Reserve(NewEdges);
	for (int32 Corner = 0; Corner < NumCorners; ++Corner)
	{
		if (LeaderOf[Corner] == Corner)
		{
			EdgeOf[Corner] = FirstEdge + EdgeLeaders.Num();
			EdgeLeaders.Add(Corner);
		}
		else if (LeaderOf[Corner] != INDEX_NONE) { EdgeOf[Corner] = EdgeOf[LeaderOf[Corner]]; }
	}
	if (NewEdges > 0)
	{
		EdgeElements.AddBlock(NewEdges);
		GrowEdgeSlots();
	}
	ParallelForRanges(NewEdges, BlockBatch, [&](int32 First, int32 End) {
		FVertexID* Ends = EdgeToVertices.GetData() + FirstEdge * 2;
		TMeshIDList<FTriangleID, 2>* EdgeTriangles = Lists.EdgeToTriangles.GetData() + FirstEdge;
		for (int32 Edge = First; Edge < End; ++Edge)
		{
			const int32 Corner = EdgeLeaders.GetData()[Edge];
			Ends[Edge * 2] = TriangleVertices[Corner];
			Ends[Edge * 2 + 1] = TriangleVertices[NextCorner(Corner)];
			EdgeTriangles[Edge].Reset();
		}
	});
	// An edge's corners all lie in one bucket, in corner order: its triangles are listed in triangle order.
	ParallelForRanges(NumBuckets, BlockBatch, [&](int32 FirstBucket, int32 EndBucket) {
		TMeshIDList<FTriangleID, 2>* EdgeTriangles = Lists.EdgeToTriangles.GetData();
		FEdgeID* TriangleEdges = TriangleToEdges.GetData() + FirstTriangle * 3;
		for (int32 Item = Starts[FirstBucket]; Item < Starts[EndBucket]; ++Item)
		{
			const int32 Corner = Order[Item];
			TriangleEdges[Corner] = FEdgeID(EdgeOf[Corner]);
			EdgeTriangles[EdgeOf[Corner]].AddUnique(FTriangleID(FirstTriangle + Corner / 3));
		}
	});
	// Each vertex lists its edges in the order they were made.
	TMeshIDList<FEdgeID, 6>* VertexEdges = Lists.VertexToEdges.GetData();
	const int32* LeaderCorners = EdgeLeaders.GetData();
	UE::MeshDescription::Private::VisitByOwner(NewEdges, LowestVertex, HighestVertex,
		[LeaderCorners, TriangleVertices](int32 Edge, auto&& Emit) {
			const int32 From = TriangleVertices[LeaderCorners[Edge]].GetValue();
			const int32 To = TriangleVertices[NextCorner(LeaderCorners[Edge])].GetValue();
			Emit(From);
			if (To != From) { Emit(To); }
		},
		[VertexEdges, FirstEdge](int32 Edge, int32 Vertex) { VertexEdges[Vertex].Add(FEdgeID(FirstEdge + Edge)); });
	return FTriangleID(FirstTriangle);
}
