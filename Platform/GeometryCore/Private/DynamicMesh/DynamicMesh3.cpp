/*
 * Stores an editable triangle mesh as parallel arrays indexed by vertex, triangle and edge ID, and
 * keeps the links between them in step. Appending a triangle finds or creates its three edges;
 * removing one releases them, and slots are only marked dead, so other IDs stay stable until
 * CompactInPlace renumbers everything. An edge holds at most two triangles, with side A filled
 * first and an invalid side B meaning a boundary. The queries depend on that rule, and
 * CheckValidity tests the links.
 */
#include "DynamicMesh/DynamicMesh3.h"

namespace UE::Geometry
{
	FDynamicMesh3::FDynamicMesh3(const FDynamicMesh3& Other)
	{
		*this = Other;
	}

	FDynamicMesh3& FDynamicMesh3::operator=(const FDynamicMesh3& Other)
	{
		// Self-assignment has to stop here, because resetting the attribute set below would
		// destroy the source before it is copied.
		if (this == &Other) { return *this; }
		Positions = Other.Positions;
		VertexValid = Other.VertexValid;
		VertexEdges = Other.VertexEdges;
		NumVertices = Other.NumVertices;
		Triangles = Other.Triangles;
		TriangleEdges = Other.TriangleEdges;
		TriangleValid = Other.TriangleValid;
		TriangleGroups = Other.TriangleGroups;
		NumTriangles = Other.NumTriangles;
		bHasGroups = Other.bHasGroups;
		MaxGroup = Other.MaxGroup;
		EdgeVertices = Other.EdgeVertices;
		EdgeTriangles = Other.EdgeTriangles;
		EdgeValid = Other.EdgeValid;
		NumEdges = Other.NumEdges;
		AttributeSet.Reset();
		// The set is uniquely owned, so it is cloned and later edits to one mesh's attributes do
		// not reach the other.
		if (Other.AttributeSet.IsValid()) { AttributeSet = MakeUnique<FDynamicMeshAttributeSet>(*Other.AttributeSet); }
		return *this;
	}

	FDynamicMesh3::~FDynamicMesh3() = default;

	// Assigns a default-constructed mesh, so groups and attributes are replaced along with the
	// geometry.
	void FDynamicMesh3::Clear()
	{
		*this = FDynamicMesh3();
	}

	// The ID is the array position. Slots of removed vertices are not reused, so the new ID is
	// always the highest.
	int32 FDynamicMesh3::AppendVertex(const FVector3d& Position)
	{
		Positions.Add(Position);
		VertexValid.Add(1);
		VertexEdges.AddDefaulted();
		++NumVertices;
		return Positions.Num() - 1;
	}

	// IDs can have gaps: validity flags 1, 0, 1 give 0 and 2. Loop over these rather than counting
	// up to NumVertices.
	TArray<int32> FDynamicMesh3::VertexIndices() const
	{
		TArray<int32> Ids;
		Ids.Reserve(NumVertices);
		for (int32 Id = 0; Id < VertexValid.Num(); ++Id) { if (VertexValid[Id]) { Ids.Add(Id); } }
		return Ids;
	}

	TArray<int32> FDynamicMesh3::TriangleIndices() const
	{
		TArray<int32> Ids;
		Ids.Reserve(NumTriangles);
		for (int32 Id = 0; Id < TriangleValid.Num(); ++Id) { if (TriangleValid[Id]) { Ids.Add(Id); } }
		return Ids;
	}

	TArray<int32> FDynamicMesh3::EdgeIndices() const
	{
		TArray<int32> Ids;
		Ids.Reserve(NumEdges);
		for (int32 Id = 0; Id < EdgeValid.Num(); ++Id) { if (EdgeValid[Id]) { Ids.Add(Id); } }
		return Ids;
	}

	void FDynamicMesh3::GetVtxTriangles(int32 VertexID, TArray<int32>& OutTriangles) const
	{
		OutTriangles.Reset();
		for (const int32 Edge : VertexEdges[VertexID])
		{
			const FIndex2i Tris = EdgeTriangles[Edge];
			// A triangle touches the vertex through two of its edges, so it is met twice and must
			// be added uniquely.
			if (Tris.A >= 0) { OutTriangles.AddUnique(Tris.A); }
			if (Tris.B >= 0) { OutTriangles.AddUnique(Tris.B); }
		}
	}

	void FDynamicMesh3::GetVtxNeighbours(int32 VertexID, TArray<int32>& OutVertices) const
	{
		OutVertices.Reset();
		// Needs no duplicate check, since two vertices share at most one edge.
		for (const int32 Edge : VertexEdges[VertexID]) { OutVertices.Add(EdgeVertices[Edge].OtherElement(VertexID)); }
	}

	// A vertex without edges gives false, as no boundary edge is found.
	bool FDynamicMesh3::IsBoundaryVertex(int32 VertexID) const
	{
		for (const int32 Edge : VertexEdges[VertexID]) { if (EdgeTriangles[Edge].B == InvalidID) { return true; } }
		return false;
	}

	int32 FDynamicMesh3::FindEdge(int32 VertexA, int32 VertexB) const
	{
		if (!IsVertex(VertexA) || !IsVertex(VertexB)) { return InvalidID; }
		// Either end lists the edge, so the shorter list is searched, which helps at vertices with
		// many edges.
		const TArray<int32>& Edges = VertexEdges[VertexA].Num() <= VertexEdges[VertexB].Num() ? VertexEdges[VertexA] : VertexEdges[VertexB];
		for (const int32 Edge : Edges)
		{
			const FIndex2i Ends = EdgeVertices[Edge];
			if ((Ends.A == VertexA && Ends.B == VertexB) || (Ends.A == VertexB && Ends.B == VertexA)) { return Edge; }
		}
		return InvalidID;
	}

	// Ends are stored smaller first, as CheckValidity expects. Callers must have found no existing
	// edge between the two vertices, or the pair would get a second one.
	int32 FDynamicMesh3::AddEdge(int32 A, int32 B, int32 Triangle)
	{
		EdgeVertices.Add(FIndex2i(FMath::Min(A, B), FMath::Max(A, B)));
		EdgeTriangles.Add(FIndex2i(Triangle, InvalidID));
		EdgeValid.Add(1);
		++NumEdges;
		const int32 Edge = EdgeVertices.Num() - 1;
		VertexEdges[A].Add(Edge);
		VertexEdges[B].Add(Edge);
		return Edge;
	}

	// All checks run before the first change, so a refused triangle leaves the mesh as it was.
	// Unknown or repeated corners give InvalidID.
	int32 FDynamicMesh3::AppendTriangle(const FIndex3i& Triangle, int32 GroupID)
	{
		if (!IsVertex(Triangle.A) || !IsVertex(Triangle.B) || !IsVertex(Triangle.C)) { return InvalidID; }
		if (Triangle.A == Triangle.B || Triangle.B == Triangle.C || Triangle.C == Triangle.A) { return InvalidID; }
		int32 Existing[3];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			Existing[Corner] = FindEdge(Triangle[Corner], Triangle[(Corner + 1) % 3]);
			// Both sides are taken, and a third triangle has no place in the edge record.
			if (Existing[Corner] != InvalidID && EdgeTriangles[Existing[Corner]].B != InvalidID) { return NonManifoldID; }
		}
		if (Existing[0] != InvalidID && Existing[1] != InvalidID && Existing[2] != InvalidID)
		{
			const int32 Other = EdgeTriangles[Existing[0]].A;
			// Side B is known to be empty here, so comparing side A is enough. Winding does not
			// matter: (0, 2, 1) duplicates a lone (0, 1, 2).
			if (Other >= 0 && EdgeTriangles[Existing[1]].A == Other && EdgeTriangles[Existing[2]].A == Other) { return DuplicateTriangleID; }
		}
		const int32 NewID = Triangles.Num();
		Triangles.Add(Triangle);
		TriangleValid.Add(1);
		FIndex3i Edges;
		// On an empty mesh with four vertices, (0, 1, 2) creates edges 0, 1 and 2. Adding (2, 1,
		// 3) then reuses edge 1 as its first edge, fills that edge's side B and creates edges 3
		// and 4.
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			if (Existing[Corner] != InvalidID)
			{
				EdgeTriangles[Existing[Corner]].B = NewID;
				Edges[Corner] = Existing[Corner];
			}
			else
			{
				Edges[Corner] = AddEdge(Triangle[Corner], Triangle[(Corner + 1) % 3], NewID);
			}
		}
		TriangleEdges.Add(Edges);
		if (bHasGroups)
		{
			TriangleGroups.SetNumZeroed(Triangles.Num());
			TriangleGroups[NewID] = GroupID;
			// Removing triangles never lowers this, so it is an upper bound on the groups in use,
			// not necessarily a group that still exists.
			MaxGroup = FMath::Max(MaxGroup, GroupID);
		}
		++NumTriangles;
		return NewID;
	}

	EMeshResult FDynamicMesh3::RemoveTriangle(int32 TriangleID, bool bRemoveIsolatedVertices)
	{
		if (!IsTriangle(TriangleID)) { return EMeshResult::Failed_NotATriangle; }
		const FIndex3i Corners = Triangles[TriangleID];
		const FIndex3i Edges = TriangleEdges[TriangleID];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			const int32 Edge = Edges[Corner];
			FIndex2i& Tris = EdgeTriangles[Edge];
			// Moves the remaining triangle to side A. Sides (4, 9) become (9, invalid) when 4 is
			// removed and (4, invalid) when 9 is removed.
			if (Tris.A == TriangleID) { Tris.A = Tris.B; }
			Tris.B = InvalidID;
			if (Tris.A == InvalidID)
			{
				// No triangle is left, so the edge dies and is unlinked from both ends. FindEdge
				// can then no longer return it, and a later triangle here gets a new edge ID.
				EdgeValid[Edge] = 0;
				--NumEdges;
				const FIndex2i Ends = EdgeVertices[Edge];
				VertexEdges[Ends.A].Remove(Edge);
				VertexEdges[Ends.B].Remove(Edge);
			}
		}
		TriangleValid[TriangleID] = 0;
		--NumTriangles;
		if (AttributeSet.IsValid()) { AttributeSet->OnRemoveTriangle(TriangleID); }
		if (bRemoveIsolatedVertices)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Vertex = Corners[Corner];
				// Only corners that lost their last edge are removed. Without the flag they stay
				// valid and still count in GetBounds.
				if (VertexValid[Vertex] && VertexEdges[Vertex].Num() == 0) { VertexValid[Vertex] = 0; --NumVertices; }
			}
		}
		return EMeshResult::Ok;
	}

	void FDynamicMesh3::GetTriVertices(int32 TriangleID, FVector3d& A, FVector3d& B, FVector3d& C) const
	{
		const FIndex3i T = Triangles[TriangleID];
		A = Positions[T.A];
		B = Positions[T.B];
		C = Positions[T.C];
	}

	FVector3d FDynamicMesh3::GetTriNormal(int32 TriangleID) const
	{
		FVector3d A, B, C;
		GetTriVertices(TriangleID, A, B, C);
		const FVector3d N = FVector3d::CrossProduct(B - A, C - A);
		const double Length = N.Size();
		// A triangle without area gives the zero vector instead of a division by zero.
		return Length > 0.0 ? N / Length : FVector3d::ZeroVector;
	}

	double FDynamicMesh3::GetTriArea(int32 TriangleID) const
	{
		FVector3d A, B, C;
		GetTriVertices(TriangleID, A, B, C);
		// The cross product's length is the parallelogram's area: sides (2, 0, 0) and (0, 3, 0)
		// give length 6 and area 3.
		return 0.5 * FVector3d::CrossProduct(B - A, C - A).Size();
	}

	FVector3d FDynamicMesh3::GetTriCentroid(int32 TriangleID) const
	{
		FVector3d A, B, C;
		GetTriVertices(TriangleID, A, B, C);
		return (A + B + C) / 3.0;
	}

	// A mesh without live edges counts as closed.
	bool FDynamicMesh3::IsClosed() const
	{
		// Read through the raw arrays: a component asks this of million-triangle meshes on the game thread.
		const uint8* Valid = EdgeValid.GetData();
		const FIndex2i* Sides = EdgeTriangles.GetData();
		for (int32 Edge = 0; Edge < EdgeValid.Num(); ++Edge)
		{
			// The validity test comes first because removed edges also have an invalid side B and
			// would look like boundaries.
			if (Valid[Edge] && Sides[Edge].B == InvalidID) { return false; }
		}
		return true;
	}

	// Overwrites the group of every triangle, also when groups were already enabled, and restarts
	// MaxGroup from the given value.
	void FDynamicMesh3::EnableTriangleGroups(int32 InitialGroup)
	{
		bHasGroups = true;
		TriangleGroups.Init(InitialGroup, Triangles.Num());
		MaxGroup = InitialGroup;
	}

	void FDynamicMesh3::SetTriangleGroup(int32 TriangleID, int32 GroupID)
	{
		if (!bHasGroups || !IsTriangle(TriangleID)) { return; }
		TriangleGroups[TriangleID] = GroupID;
		MaxGroup = FMath::Max(MaxGroup, GroupID);
	}

	void FDynamicMesh3::EnableAttributes()
	{
		if (!AttributeSet.IsValid()) { AttributeSet = MakeUnique<FDynamicMeshAttributeSet>(); }
	}

	// Swaps two corners of each live triangle. Edge records need no change, as they store neither
	// direction nor winding; only the triangle's own edge order and its overlay triangles must
	// follow the swap.
	void FDynamicMesh3::ReverseOrientation(bool bFlipNormals)
	{
		for (int32 Id = 0; Id < Triangles.Num(); ++Id)
		{
			if (!TriangleValid[Id]) { continue; }
			Swap(Triangles[Id].B, Triangles[Id].C);
			// Edges run (A, B), (B, C), (C, A): turned over they are (A, C), (C, B), (B, A).
			const FIndex3i E = TriangleEdges[Id];
			TriangleEdges[Id] = FIndex3i(E.C, E.B, E.A);
			if (!AttributeSet.IsValid()) { continue; }
			for (int32 Layer = 0; Layer < AttributeSet->NumUVLayers(); ++Layer) { AttributeSet->GetUVLayer(Layer)->FlipTriangle(Id); }
			for (int32 Layer = 0; Layer < AttributeSet->NumNormalLayers(); ++Layer)
			{
				if (Layer == 0) { AttributeSet->PrimaryNormals()->FlipTriangle(Id); }
			}
		}
		if (bFlipNormals && AttributeSet.IsValid() && AttributeSet->PrimaryNormals())
		{
			FDynamicMeshNormalOverlay* Normals = AttributeSet->PrimaryNormals();
			// Done in a pass of its own because triangles can share an element, and negating per
			// triangle could flip a shared normal twice.
			for (const int32 Element : Normals->ElementIndices()) { Normals->SetElement(Element, -Normals->GetElement(Element)); }
		}
	}

	FAxisAlignedBox3d FDynamicMesh3::GetBounds(bool) const
	{
		FAxisAlignedBox3d Box;
		const uint8* Valid = VertexValid.GetData();
		const FVector3d* Points = Positions.GetData();
		for (int32 Id = 0; Id < VertexValid.Num(); ++Id)
		{
			if (Valid[Id]) { Box.Contain(Points[Id]); }
		}
		return Box;
	}

	// Closes the gaps left by removals, keeping the relative order of vertices and triangles.
	// Vertex, triangle and edge IDs held by callers are no longer valid afterwards, and no map is
	// returned.
	void FDynamicMesh3::CompactInPlace()
	{
		// Edge slots are compared as well, since removed edges leave gaps of their own.
		if (IsCompact() && NumEdges == EdgeVertices.Num()) { return; }
		TArray<int32> VertexMap;
		VertexMap.Init(InvalidID, Positions.Num());
		TArray<FVector3d> OldPositions = MoveTemp(Positions);
		Positions.Reset();
		for (int32 Id = 0; Id < OldPositions.Num(); ++Id)
		{
			// Validity flags 1, 0, 1 give the map 0, invalid, 1. The flags still describe the old
			// numbering and must not be reset until both loops are done.
			if (VertexValid[Id]) { VertexMap[Id] = Positions.Num(); Positions.Add(OldPositions[Id]); }
		}
		TArray<int32> TriangleMap;
		TriangleMap.Init(InvalidID, Triangles.Num());
		TArray<FIndex3i> OldTriangles = MoveTemp(Triangles);
		TArray<int32> OldGroups = MoveTemp(TriangleGroups);
		Triangles.Reset();
		TriangleGroups.Reset();
		for (int32 Id = 0; Id < OldTriangles.Num(); ++Id)
		{
			if (!TriangleValid[Id]) { continue; }
			TriangleMap[Id] = Triangles.Num();
			const FIndex3i& T = OldTriangles[Id];
			// The corners map to valid IDs because RemoveTriangle drops only vertices that no edge
			// uses any more.
			Triangles.Add(FIndex3i(VertexMap[T.A], VertexMap[T.B], VertexMap[T.C]));
			if (bHasGroups) { TriangleGroups.Add(OldGroups.IsValidIndex(Id) ? OldGroups[Id] : 0); }
		}
		// Edges are rebuilt from the renumbered triangles.
		NumVertices = Positions.Num();
		NumTriangles = Triangles.Num();
		// The flags and the empty edge lists must be in place before the rebuild, because FindEdge
		// and AddEdge read them.
		VertexValid.Init(1, NumVertices);
		VertexEdges.Reset();
		VertexEdges.SetNum(NumVertices);
		TriangleValid.Init(1, NumTriangles);
		TriangleEdges.Reset();
		TriangleEdges.Reserve(NumTriangles);
		EdgeVertices.Reset();
		EdgeTriangles.Reset();
		EdgeValid.Reset();
		NumEdges = 0;
		for (int32 Id = 0; Id < NumTriangles; ++Id)
		{
			const FIndex3i T = Triangles[Id];
			FIndex3i Edges;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Edge = FindEdge(T[Corner], T[(Corner + 1) % 3]);
				// The second triangle on an edge takes side B. There is no check for a third, as
				// AppendTriangle has already refused it.
				if (Edge != InvalidID) { EdgeTriangles[Edge].B = Id; Edges[Corner] = Edge; }
				else { Edges[Corner] = AddEdge(T[Corner], T[(Corner + 1) % 3], Id); }
			}
			TriangleEdges.Add(Edges);
		}
		// Runs last because it needs both finished maps and the new triangle count.
		if (AttributeSet.IsValid()) { AttributeSet->CompactInPlace(VertexMap, TriangleMap, NumTriangles); }
	}

	// Checks links in both directions, first from triangles to vertices and edges, then from edges
	// back to triangles, and finally the UV overlays. It stops at the first mismatch.
	bool FDynamicMesh3::CheckValidity() const
	{
		for (int32 Id = 0; Id < Triangles.Num(); ++Id)
		{
			if (!TriangleValid[Id]) { continue; }
			const FIndex3i T = Triangles[Id];
			const FIndex3i E = TriangleEdges[Id];
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				if (!IsVertex(T[Corner]) || !IsEdge(E[Corner])) { return false; }
				const FIndex2i Ends = EdgeVertices[E[Corner]];
				// Edge n must join corners n and n + 1, wrapping at the end, with the smaller
				// vertex first as AddEdge stores them.
				if (!(Ends == FIndex2i(FMath::Min(T[Corner], T[(Corner + 1) % 3]), FMath::Max(T[Corner], T[(Corner + 1) % 3])))) { return false; }
				if (!EdgeTriangles[E[Corner]].Contains(Id)) { return false; }
			}
		}
		for (int32 Edge = 0; Edge < EdgeValid.Num(); ++Edge)
		{
			if (!EdgeValid[Edge]) { continue; }
			const FIndex2i Tris = EdgeTriangles[Edge];
			// A live edge needs a live triangle on side A, while side B may be empty on a
			// boundary.
			if (!IsTriangle(Tris.A) || (Tris.B != InvalidID && !IsTriangle(Tris.B))) { return false; }
		}
		if (AttributeSet.IsValid())
		{
			for (int32 Layer = 0; Layer < AttributeSet->NumUVLayers(); ++Layer)
			{
				const FDynamicMeshUVOverlay* UVs = AttributeSet->GetUVLayer(Layer);
				for (int32 Id = 0; Id < Triangles.Num(); ++Id)
				{
					// A triangle may have no UVs in a layer, so an unset one is skipped and not
					// treated as an error.
					if (!TriangleValid[Id] || !UVs->IsSetTriangle(Id)) { continue; }
					const FIndex3i Elements = UVs->GetTriangle(Id);
					for (int32 Corner = 0; Corner < 3; ++Corner)
					{
						// Each element belongs to one mesh vertex, which must be the vertex at the
						// same corner of the triangle.
						if (!UVs->IsElement(Elements[Corner]) || UVs->GetParentVertex(Elements[Corner]) != Triangles[Id][Corner]) { return false; }
					}
				}
			}
		}
		return true;
	}
}
