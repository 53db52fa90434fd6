// Many triangles appended at once: the same ids, edges and refusals as one at a time, with the edge
// lookups done through one bucketing of the corners instead of a search of each vertex's edge list.
#include "DynamicMesh/DynamicMesh3.h"

namespace UE::Geometry
{
	FIndex3i FDynamicMesh3::AppendOwnCorners(const FIndex3i& Triangle)
	{
		FIndex3i Own;
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const FVector3d Position = Positions[Triangle[Corner]];
			Own[Corner] = AppendVertex(Position);
		}
		return Own;
	}

	void FDynamicMesh3::AppendTriangles(TArrayView<const FIndex3i> NewTriangles, TArrayView<const int32> GroupIDs, TArray<int32>& OutIDs,
		ERefusedTriangle Refused)
	{
		const int32 Count = NewTriangles.Num();
		check(GroupIDs.Num() == 0 || GroupIDs.Num() == Count);
		OutIDs.SetNum(Count);
		const bool bOwnCorners = Refused == ERefusedTriangle::GiveOwnCorners;
		const int32 Vertices = Positions.Num();
		auto GroupOf = [&GroupIDs](int32 Index) { return GroupIDs.Num() > 0 ? GroupIDs[Index] : 0; };
		auto IsRefusal = [](int32 Answer) { return Answer == NonManifoldID || Answer == DuplicateTriangleID; };

		// A corner past today's vertices may name one that a refused triangle's own corners make on
		// the way; one at a time answers that exactly.
		bool bNamesLaterVertex = false;
		for (const FIndex3i& Tri : NewTriangles) { bNamesLaterVertex |= Tri.A >= Vertices || Tri.B >= Vertices || Tri.C >= Vertices; }
		if (bOwnCorners && bNamesLaterVertex)
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				int32 Answer = AppendTriangle(NewTriangles[Index], GroupOf(Index));
				if (IsRefusal(Answer)) { Answer = AppendTriangle(AppendOwnCorners(NewTriangles[Index]), GroupOf(Index)); }
				OutIDs[Index] = Answer;
			}
			return;
		}

		// Corners bucketed by their edge's lower vertex; within a bucket the higher vertex tells the
		// edges apart, so each distinct edge gets one slot that all its corners share.
		const FIndex3i* Input = NewTriangles.GetData();
		const uint8* Live = VertexValid.GetData();
		auto IsLive = [Live, Vertices](int32 Vertex) { return Vertex >= 0 && Vertex < Vertices && Live[Vertex] != 0; };
		TArray<uint8> Shaped;
		Shaped.Init(0, Count);
		TArray<int32> BucketStart;
		BucketStart.Init(0, Vertices + 1);
		int32* Starts = BucketStart.GetData();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FIndex3i& Tri = Input[Index];
			if (!IsLive(Tri.A) || !IsLive(Tri.B) || !IsLive(Tri.C) || Tri.A == Tri.B || Tri.B == Tri.C || Tri.C == Tri.A) { continue; }
			Shaped.GetData()[Index] = 1;
			++Starts[FMath::Min(Tri.A, Tri.B) + 1];
			++Starts[FMath::Min(Tri.B, Tri.C) + 1];
			++Starts[FMath::Min(Tri.C, Tri.A) + 1];
		}
		for (int32 Vertex = 0; Vertex < Vertices; ++Vertex) { Starts[Vertex + 1] += Starts[Vertex]; }
		// Each entry: the corner (triangle * 3 + corner) and its edge's higher vertex.
		TArray<FIndex2i> Bucketed;
		Bucketed.SetNumUninitialized(Starts[Vertices]);
		FIndex2i* Entries = Bucketed.GetData();
		const uint8* bShaped = Shaped.GetData();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (!bShaped[Index]) { continue; }
			const FIndex3i& Tri = Input[Index];
			const int32 Ends[4] = {Tri.A, Tri.B, Tri.C, Tri.A};
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 From = Ends[Corner], To = Ends[Corner + 1];
				const bool bFromLower = From < To;
				Entries[Starts[bFromLower ? From : To]++] = FIndex2i(Index * 3 + Corner, bFromLower ? To : From);
			}
		}
		TArray<int32> SlotOfCorner;
		SlotOfCorner.Init(InvalidID, Count * 3);
		TArray<int32> SlotEdge;
		TArray<int32> BucketOfHigher;
		BucketOfHigher.Init(InvalidID, Vertices);
		TArray<int32> SlotOfHigher;
		SlotOfHigher.Init(InvalidID, Vertices);
		SlotEdge.Reserve(Starts[Vertices] / 2 + 1);
		// Filling moved each bucket's start to its end: a bucket now runs from the one before's end.
		for (int32 Lower = 0; Lower < Vertices; ++Lower)
		{
			for (int32 Entry = Lower > 0 ? Starts[Lower - 1] : 0; Entry < Starts[Lower]; ++Entry)
			{
				const int32 HalfEdge = Entries[Entry].A;
				const int32 Higher = Entries[Entry].B;
				if (BucketOfHigher.GetData()[Higher] != Lower)
				{
					BucketOfHigher.GetData()[Higher] = Lower;
					SlotOfHigher.GetData()[Higher] = SlotEdge.Num();
					// An edge the mesh has already is where the triangles join it.
					SlotEdge.Add(NumEdges > 0 ? FindEdge(Lower, Higher) : InvalidID);
				}
				SlotOfCorner.GetData()[HalfEdge] = SlotOfHigher.GetData()[Higher];
			}
		}

		// Sized for every triangle and every distinct edge up front, cut to what was added at the end;
		// only a refused triangle's own corners need room beyond that.
		const int32 FirstNewTriangle = Triangles.Num();
		const int32 FirstNewEdge = EdgeVertices.Num();
		int32 NextTriangle = FirstNewTriangle;
		int32 NextEdge = FirstNewEdge;
		auto SizeTriangles = [this](int32 Num)
		{
			Triangles.SetNum(Num);
			TriangleEdges.SetNum(Num);
			TriangleValid.SetNum(Num);
			if (bHasGroups) { TriangleGroups.SetNumZeroed(Num); }
		};
		auto SizeEdges = [this](int32 Num)
		{
			EdgeVertices.SetNum(Num);
			EdgeTriangles.SetNum(Num);
			EdgeValid.SetNum(Num);
		};
		SizeTriangles(FirstNewTriangle + Count);
		SizeEdges(FirstNewEdge + SlotEdge.Num());
		auto AddEdgeAt = [this, &NextEdge](int32 A, int32 B, int32 Triangle)
		{
			EdgeVertices.GetData()[NextEdge] = FIndex2i(FMath::Min(A, B), FMath::Max(A, B));
			EdgeTriangles.GetData()[NextEdge] = FIndex2i(Triangle, InvalidID);
			EdgeValid.GetData()[NextEdge] = 1;
			++NumEdges;
			return NextEdge++;
		};
		const int32* InputGroups = GroupIDs.Num() > 0 ? GroupIDs.GetData() : nullptr;
		int32* Slots = SlotEdge.GetData();
		int32* Answers = OutIDs.GetData();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (!Shaped.GetData()[Index]) { Answers[Index] = InvalidID; continue; }
			FIndex3i Tri = Input[Index];
			const int32* CornerSlots = SlotOfCorner.GetData() + Index * 3;
			const FIndex2i* EdgeTris = EdgeTriangles.GetData();
			const int32 Existing[3] = {Slots[CornerSlots[0]], Slots[CornerSlots[1]], Slots[CornerSlots[2]]};
			int32 Answer = 0;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				if (Existing[Corner] != InvalidID && EdgeTris[Existing[Corner]].B != InvalidID) { Answer = NonManifoldID; }
			}
			if (Answer == 0 && Existing[0] != InvalidID && Existing[1] != InvalidID && Existing[2] != InvalidID)
			{
				const int32 Other = EdgeTris[Existing[0]].A;
				if (Other >= 0 && EdgeTris[Existing[1]].A == Other && EdgeTris[Existing[2]].A == Other) { Answer = DuplicateTriangleID; }
			}
			const bool bRefused = Answer != 0;
			if (bRefused && !bOwnCorners) { Answers[Index] = Answer; continue; }
			if (bRefused)
			{
				Tri = AppendOwnCorners(Tri);
				SizeEdges(EdgeVertices.Num() + 3);
			}
			const int32 NewID = NextTriangle++;
			FIndex3i Edges;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				if (!bRefused && Existing[Corner] != InvalidID)
				{
					EdgeTriangles.GetData()[Existing[Corner]].B = NewID;
					Edges[Corner] = Existing[Corner];
					continue;
				}
				Edges[Corner] = AddEdgeAt(Tri[Corner], Tri[(Corner + 1) % 3], NewID);
				if (!bRefused) { Slots[CornerSlots[Corner]] = Edges[Corner]; }
			}
			Triangles.GetData()[NewID] = Tri;
			TriangleEdges.GetData()[NewID] = Edges;
			TriangleValid.GetData()[NewID] = 1;
			if (bHasGroups)
			{
				const int32 Group = InputGroups ? InputGroups[Index] : 0;
				TriangleGroups.GetData()[NewID] = Group;
				MaxGroup = FMath::Max(MaxGroup, Group);
			}
			++NumTriangles;
			Answers[Index] = NewID;
		}
		SizeTriangles(NextTriangle);
		SizeEdges(NextEdge);

		// Each vertex lists its edges in id order, as one at a time leaves them; each list grows once.
		TArray<int32> Added;
		Added.Init(0, Positions.Num());
		for (int32 Edge = FirstNewEdge; Edge < EdgeVertices.Num(); ++Edge)
		{
			++Added[EdgeVertices[Edge].A];
			++Added[EdgeVertices[Edge].B];
		}
		for (int32 Vertex = 0; Vertex < Positions.Num(); ++Vertex)
		{
			if (Added[Vertex] > 0) { VertexEdges[Vertex].Reserve(VertexEdges[Vertex].Num() + Added[Vertex]); }
		}
		for (int32 Edge = FirstNewEdge; Edge < EdgeVertices.Num(); ++Edge)
		{
			VertexEdges[EdgeVertices[Edge].A].Add(Edge);
			VertexEdges[EdgeVertices[Edge].B].Add(Edge);
		}
	}
}
