/*
 * Builds, edits and queries the connectivity of a mesh made of vertices, vertex instances, edges,
 * triangles, polygons and polygon groups. An element's ID is its index into parallel arrays: the
 * links down to its parts are stored flat, and most links back up to its users are lists reached
 * through Links(). Both directions must change together. Building goes upward from vertices,
 * instances and groups to polygons and triangles, which create the edges they lack. Deleting goes
 * downward: a part still in use is kept, and the optional orphan arrays tell the caller what can
 * be deleted next.
 */
#include "MeshDescription.h"

#include "OwnedListsInParallel.h"

namespace
{
	using UE::MeshDescription::Private::ReserveOnLargePages;

	// Only ever grows, so existing lists keep their contents; added slots get empty lists.
	template <typename ListType>
	void GrowTo(TArray<ListType>& Array, int32 Size)
	{
		if (Array.Num() < Size) { Array.SetNum(Size); }
	}

	// Like GrowTo, but for plain IDs: added entries are filled with INDEX_NONE, so a slot that is
	// not linked yet cannot be taken for element 0.
	template <typename IDType>
	void GrowFlatTo(TArray<IDType>& Array, int32 Size)
	{
		if (Array.Num() < Size) { Array.GetStdVector().resize((SIZE_T)Size, IDType(INDEX_NONE)); }
	}

	// Keeps the order in which IDs were first met. The search is linear, which suits the short
	// lists around one element but would be slow for a whole mesh.
	template <typename IDType>
	void AddUniqueTo(TArray<IDType>& Array, IDType ID)
	{
		if (!Array.Contains(ID)) { Array.Add(ID); }
	}
}

// Sized by the slot count rather than the number of elements, because IDs are used directly as
// indices and may lie beyond gaps. Must run after an element is added and before its links are
// touched.
void FMeshDescription::GrowVertexSlots()
{
	const int32 Size = VertexElements.GetArraySize();
	GrowTo(Links().VertexToInstances, Size);
	GrowTo(Links().VertexToEdges, Size);
}

void FMeshDescription::GrowInstanceSlots()
{
	const int32 Size = VertexInstanceElements.GetArraySize();
	GrowFlatTo(InstanceToVertex, Size);
	GrowTo(Links().InstanceToTriangles, Size);
}

// Each edge takes two neighbouring entries: the ends of edge 5 are at 10 and 11.
void FMeshDescription::GrowEdgeSlots()
{
	const int32 Size = EdgeElements.GetArraySize();
	GrowFlatTo(EdgeToVertices, Size * 2);
	GrowTo(Links().EdgeToTriangles, Size);
}

// Corner data takes three entries for each triangle, so triangle 4 has its instances, vertices and
// edges at 12, 13 and 14. Polygon and group take one entry.
void FMeshDescription::GrowTriangleSlots()
{
	const int32 Size = TriangleElements.GetArraySize();
	GrowFlatTo(TriangleToInstances, Size * 3);
	GrowFlatTo(TriangleToVertices, Size * 3);
	GrowFlatTo(TriangleToEdges, Size * 3);
	GrowFlatTo(TriangleToPolygon, Size);
	GrowFlatTo(TriangleToGroup, Size);
}

void FMeshDescription::GrowPolygonSlots()
{
	const int32 Size = PolygonElements.GetArraySize();
	GrowTo(PolygonToContour, Size);
	GrowFlatTo(PolygonToGroup, Size);
	GrowTo(Links().PolygonToTriangles, Size);
}

void FMeshDescription::GrowGroupSlots()
{
	GrowTo(Links().GroupToPolygons, PolygonGroupElements.GetArraySize());
}

// Clears elements and links together, so no link outlives its element.
void FMeshDescription::Empty()
{
	VertexElements.Reset();
	VertexInstanceElements.Reset();
	EdgeElements.Reset();
	TriangleElements.Reset();
	PolygonElements.Reset();
	PolygonGroupElements.Reset();
	InstanceToVertex.Reset();
	EdgeToVertices.Reset();
	TriangleToInstances.Reset();
	TriangleToVertices.Reset();
	TriangleToEdges.Reset();
	TriangleToPolygon.Reset();
	TriangleToGroup.Reset();
	PolygonToContour.Reset();
	PolygonToGroup.Reset();
	Lazy.Lists = FDerivedLinks();
	// Empty lists are already the right reverse links for a mesh with nothing in it, so they are
	// marked as made.
	Lazy.bMade.store(true);
}

// Loose vertices or an unused group are enough to make the mesh count as not empty.
bool FMeshDescription::IsEmpty() const
{
	return VertexElements.Num() == 0 && VertexInstanceElements.Num() == 0 && EdgeElements.Num() == 0
		&& TriangleElements.Num() == 0 && PolygonElements.Num() == 0 && PolygonGroupElements.Num() == 0;
}

bool FMeshDescription::NeedsCompact() const
{
	return VertexElements.NeedsCompact() || VertexInstanceElements.NeedsCompact() || EdgeElements.NeedsCompact()
		|| TriangleElements.NeedsCompact() || PolygonElements.NeedsCompact() || PolygonGroupElements.NeedsCompact();
}

// Takes the number of vertices still to come, not a total: with 100 slots in use, 50 asks for room
// for 150. No elements are created.
void FMeshDescription::ReserveNewVertices(int32 NumVertices)
{
	const int32 Size = VertexElements.GetArraySize() + NumVertices;
	VertexElements.Reserve(Size);
	ReserveOnLargePages(Links().VertexToInstances, Size);
	ReserveOnLargePages(Links().VertexToEdges, Size);
}

void FMeshDescription::ReserveNewVertexInstances(int32 NumVertexInstances)
{
	const int32 Size = VertexInstanceElements.GetArraySize() + NumVertexInstances;
	VertexInstanceElements.Reserve(Size);
	ReserveOnLargePages(InstanceToVertex, Size);
	ReserveOnLargePages(Links().InstanceToTriangles, Size);
}

void FMeshDescription::ReserveNewEdges(int32 NumEdges)
{
	const int32 Size = EdgeElements.GetArraySize() + NumEdges;
	EdgeElements.Reserve(Size);
	ReserveOnLargePages(EdgeToVertices, Size * 2);
	ReserveOnLargePages(Links().EdgeToTriangles, Size);
}

// The per-corner arrays need three entries a triangle: 10 existing slots and 20 new triangles
// reserve 90 entries there and 30 in the others.
void FMeshDescription::ReserveNewTriangles(int32 NumTriangles)
{
	const int32 Size = TriangleElements.GetArraySize() + NumTriangles;
	TriangleElements.Reserve(Size);
	ReserveOnLargePages(TriangleToInstances, Size * 3);
	ReserveOnLargePages(TriangleToVertices, Size * 3);
	ReserveOnLargePages(TriangleToEdges, Size * 3);
	ReserveOnLargePages(TriangleToPolygon, Size);
	ReserveOnLargePages(TriangleToGroup, Size);
}

void FMeshDescription::ReserveNewPolygons(int32 NumPolygons)
{
	const int32 Size = PolygonElements.GetArraySize() + NumPolygons;
	PolygonElements.Reserve(Size);
	ReserveOnLargePages(PolygonToContour, Size);
	ReserveOnLargePages(PolygonToGroup, Size);
	ReserveOnLargePages(Links().PolygonToTriangles, Size);
}

void FMeshDescription::ReserveNewPolygonGroups(int32 NumPolygonGroups)
{
	PolygonGroupElements.Reserve(PolygonGroupElements.GetArraySize() + NumPolygonGroups);
	ReserveOnLargePages(Links().GroupToPolygons, PolygonGroupElements.GetArraySize() + NumPolygonGroups);
}

// Vertices

FVertexID FMeshDescription::CreateVertex()
{
	const FVertexID VertexID = VertexElements.Add();
	// Growing does nothing if the new ID lies within the present size, so the slot's lists are
	// cleared separately below.
	GrowVertexSlots();
	Links().VertexToInstances[VertexID.GetValue()].Reset();
	Links().VertexToEdges[VertexID.GetValue()].Reset();
	return VertexID;
}

// Makes one run of consecutive IDs and returns the first: if that is 40 and Count is 3, the
// vertices are 40, 41 and 42. A count of zero or less creates nothing and returns INDEX_NONE.
FVertexID FMeshDescription::CreateVertices(int32 Count)
{
	if (Count <= 0) { return FVertexID(INDEX_NONE); }
	const FVertexID First = VertexElements.AddBlock(Count);
	GrowVertexSlots();
	FDerivedLinks& Lists = Links();
	for (int32 Index = First.GetValue(); Index < First.GetValue() + Count; ++Index)
	{
		Lists.VertexToInstances[Index].Reset();
		Lists.VertexToEdges[Index].Reset();
	}
	return First;
}

void FMeshDescription::CreateVertexWithID(const FVertexID VertexID)
{
	// If the ID cannot be inserted, the mesh stays as it was and the caller is not told.
	if (!VertexElements.Insert(VertexID)) { return; }
	GrowVertexSlots();
	Links().VertexToInstances[VertexID.GetValue()].Reset();
	Links().VertexToEdges[VertexID.GetValue()].Reset();
}

// Looks at instances alone. A vertex that only edges use counts as orphaned here, yet DeleteVertex
// would still keep it.
bool FMeshDescription::IsVertexOrphaned(const FVertexID VertexID) const
{
	return Links().VertexToInstances[VertexID.GetValue()].Num() == 0;
}

// Does nothing for an invalid vertex. Instances and edges have to be deleted first.
void FMeshDescription::DeleteVertex(const FVertexID VertexID)
{
	if (!IsVertexValid(VertexID)) { return; }
	// A vertex still in use would leave instances and edges pointing at a free slot.
	if (Links().VertexToInstances[VertexID.GetValue()].Num() > 0 || Links().VertexToEdges[VertexID.GetValue()].Num() > 0) { return; }
	VertexElements.Remove(VertexID);
}

// Goes from the vertex through its instances to their triangles. A triangle that reaches the
// vertex through two instances is listed once.
TArray<FTriangleID> FMeshDescription::GetVertexConnectedTriangles(const FVertexID VertexID) const
{
	TArray<FTriangleID> Result;
	for (const FVertexInstanceID InstanceID : Links().VertexToInstances[VertexID.GetValue()])
	{
		for (const FTriangleID TriangleID : Links().InstanceToTriangles[InstanceID.GetValue()]) { AddUniqueTo(Result, TriangleID); }
	}
	return Result;
}

// Triangles of the same polygon can meet at the vertex, as at either end of a quad's diagonal; the
// polygon is still listed once.
TArray<FPolygonID> FMeshDescription::GetVertexConnectedPolygons(const FVertexID VertexID) const
{
	TArray<FPolygonID> Result;
	for (const FTriangleID TriangleID : GetVertexConnectedTriangles(VertexID)) { AddUniqueTo(Result, TriangleToPolygon[TriangleID.GetValue()]); }
	return Result;
}

TArray<FVertexID> FMeshDescription::GetVertexAdjacentVertices(const FVertexID VertexID) const
{
	TArray<FVertexID> Result;
	for (const FEdgeID EdgeID : Links().VertexToEdges[VertexID.GetValue()])
	{
		const FVertexID V0 = GetEdgeVertex(EdgeID, 0);
		// Takes whichever end is not the given vertex. For an edge that runs from the vertex to
		// itself, the result is the vertex.
		AddUniqueTo(Result, V0 == VertexID ? GetEdgeVertex(EdgeID, 1) : V0);
	}
	return Result;
}

// Vertex instances

FVertexInstanceID FMeshDescription::CreateVertexInstance(const FVertexID VertexID)
{
	// The ID is used as an index below, so it must name a live vertex before anything is created.
	check(IsVertexValid(VertexID));
	const FVertexInstanceID InstanceID = VertexInstanceElements.Add();
	GrowInstanceSlots();
	InstanceToVertex[InstanceID.GetValue()] = VertexID;
	Links().InstanceToTriangles[InstanceID.GetValue()].Reset();
	// The reverse of the link stored in InstanceToVertex; DeleteVertexInstance undoes both.
	Links().VertexToInstances[VertexID.GetValue()].Add(InstanceID);
	return InstanceID;
}

// Creates one instance for each entry, with consecutive IDs in the order given, and returns the
// first. A vertex may appear more than once. An empty view returns INDEX_NONE.
FVertexInstanceID FMeshDescription::CreateVertexInstances(TArrayView<const FVertexID> VertexIDs)
{
	if (VertexIDs.Num() == 0) { return FVertexInstanceID(INDEX_NONE); }
	const int32 First = VertexInstanceElements.AddBlock(VertexIDs.Num()).GetValue();
	// Growing can move the arrays, so it has to happen before the threads take raw pointers into
	// them.
	GrowInstanceSlots();
	FDerivedLinks& Lists = Links();
	const FVertexID* Vertices = VertexIDs.GetData();
	// A block has millions of instances: each one's own slots are written in ranges over threads, and
	// each vertex's list, in instance order, by the thread that has the vertex.
	const TArrayView<const uint8> VertexUsed = VertexElements.GetUsedFlags();
	ParallelForRanges(VertexIDs.Num(), 16384, [&](int32 FirstIndex, int32 EndIndex) {
		// Shifted by First, so that Index counts from 0 in both the input and the new slots.
		// Ranges do not overlap, so no two threads write the same slot.
		FVertexID* InstanceVertices = InstanceToVertex.GetData() + First;
		TMeshIDList<FTriangleID, 3>* InstanceTriangles = Lists.InstanceToTriangles.GetData() + First;
		for (int32 Index = FirstIndex; Index < EndIndex; ++Index)
		{
			// IsVertexValid through the flags themselves: millions of instances.
			check(Vertices[Index].GetValue() >= 0 && Vertices[Index].GetValue() < VertexUsed.Num() && VertexUsed.GetData()[Vertices[Index].GetValue()]);
			InstanceVertices[Index] = Vertices[Index];
			InstanceTriangles[Index].Reset();
		}
	});
	// Finds the span of vertices in use to bound the owners visited below: for vertices 7, 3 and 9
	// it is 3 to 9.
	int32 LowestVertex = MAX_int32;
	int32 HighestVertex = 0;
	for (int32 Index = 0; Index < VertexIDs.Num(); ++Index)
	{
		LowestVertex = FMath::Min(LowestVertex, Vertices[Index].GetValue());
		HighestVertex = FMath::Max(HighestVertex, Vertices[Index].GetValue());
	}
	TMeshIDList<FVertexInstanceID, 2>* VertexInstances = Lists.VertexToInstances.GetData();
	// The first function names the vertex that owns an index, the second adds the instance to that
	// vertex's list. With First 100 and vertices 7, 3, 7, vertex 7 gets instances 100 and 102 and
	// vertex 3 gets 101.
	UE::MeshDescription::Private::VisitByOwner(VertexIDs.Num(), LowestVertex, HighestVertex,
		[Vertices](int32 Index, auto&& Emit) { Emit(Vertices[Index].GetValue()); },
		[VertexInstances, First](int32 Index, int32 Vertex) { VertexInstances[Vertex].Add(FVertexInstanceID(First + Index)); });
	return FVertexInstanceID(First);
}

void FMeshDescription::CreateVertexInstanceWithID(const FVertexInstanceID VertexInstanceID, const FVertexID VertexID)
{
	check(IsVertexValid(VertexID));
	if (!VertexInstanceElements.Insert(VertexInstanceID)) { return; }
	GrowInstanceSlots();
	InstanceToVertex[VertexInstanceID.GetValue()] = VertexID;
	Links().InstanceToTriangles[VertexInstanceID.GetValue()].Reset();
	Links().VertexToInstances[VertexID.GetValue()].Add(VertexInstanceID);
}

// Refuses while a triangle still uses the instance, which would otherwise point at a free slot.
void FMeshDescription::DeleteVertexInstance(const FVertexInstanceID VertexInstanceID, TArray<FVertexID>* InOutOrphanedVerticesPtr)
{
	if (!IsVertexInstanceValid(VertexInstanceID) || Links().InstanceToTriangles[VertexInstanceID.GetValue()].Num() > 0) { return; }
	// Read before the link is cleared, as the vertex is needed for the list and for the orphan
	// test.
	const FVertexID VertexID = InstanceToVertex[VertexInstanceID.GetValue()];
	Links().VertexToInstances[VertexID.GetValue()].Remove(VertexInstanceID);
	InstanceToVertex[VertexInstanceID.GetValue()] = FVertexID(INDEX_NONE);
	VertexInstanceElements.Remove(VertexInstanceID);
	// A vertex is reported only when no instance and no edge uses it, the same condition under
	// which DeleteVertex will remove it. Reporting does not delete it.
	if (InOutOrphanedVerticesPtr && Links().VertexToInstances[VertexID.GetValue()].Num() == 0 && Links().VertexToEdges[VertexID.GetValue()].Num() == 0)
	{
		AddUniqueTo(*InOutOrphanedVerticesPtr, VertexID);
	}
}

TArray<FPolygonID> FMeshDescription::GetVertexInstanceConnectedPolygons(const FVertexInstanceID VertexInstanceID) const
{
	TArray<FPolygonID> Result;
	for (const FTriangleID TriangleID : Links().InstanceToTriangles[VertexInstanceID.GetValue()]) { AddUniqueTo(Result, TriangleToPolygon[TriangleID.GetValue()]); }
	return Result;
}

// Edges

FEdgeID FMeshDescription::CreateEdge(const FVertexID VertexID0, const FVertexID VertexID1)
{
	// Does not look for an existing edge between the two vertices; a caller that wants no
	// duplicate must search first, as CreateTriangleInPolygon does.
	check(IsVertexValid(VertexID0) && IsVertexValid(VertexID1));
	const FEdgeID EdgeID = EdgeElements.Add();
	GrowEdgeSlots();
	EdgeToVertices[EdgeID.GetValue() * 2] = VertexID0;
	EdgeToVertices[EdgeID.GetValue() * 2 + 1] = VertexID1;
	Links().EdgeToTriangles[EdgeID.GetValue()].Reset();
	Links().VertexToEdges[VertexID0.GetValue()].Add(EdgeID);
	// An edge from a vertex to itself goes into that vertex's list once, not twice.
	if (VertexID1 != VertexID0) { Links().VertexToEdges[VertexID1.GetValue()].Add(EdgeID); }
	return EdgeID;
}

void FMeshDescription::CreateEdgeWithID(const FEdgeID EdgeID, const FVertexID VertexID0, const FVertexID VertexID1)
{
	check(IsVertexValid(VertexID0) && IsVertexValid(VertexID1));
	// A refused ID returns before any vertex list has been changed.
	if (!EdgeElements.Insert(EdgeID)) { return; }
	GrowEdgeSlots();
	EdgeToVertices[EdgeID.GetValue() * 2] = VertexID0;
	EdgeToVertices[EdgeID.GetValue() * 2 + 1] = VertexID1;
	Links().EdgeToTriangles[EdgeID.GetValue()].Reset();
	Links().VertexToEdges[VertexID0.GetValue()].Add(EdgeID);
	if (VertexID1 != VertexID0) { Links().VertexToEdges[VertexID1.GetValue()].Add(EdgeID); }
}

// Only an edge without triangles can go, so the triangles have to be deleted first.
void FMeshDescription::DeleteEdge(const FEdgeID EdgeID, TArray<FVertexID>* InOutOrphanedVerticesPtr)
{
	if (!IsEdgeValid(EdgeID) || Links().EdgeToTriangles[EdgeID.GetValue()].Num() > 0) { return; }
	for (int32 Corner = 0; Corner < 2; ++Corner)
	{
		const FVertexID VertexID = EdgeToVertices[EdgeID.GetValue() * 2 + Corner];
		Links().VertexToEdges[VertexID.GetValue()].Remove(EdgeID);
		// The edge has already left the list here, so a vertex whose last use was this edge passes
		// the test.
		if (InOutOrphanedVerticesPtr && Links().VertexToEdges[VertexID.GetValue()].Num() == 0 && Links().VertexToInstances[VertexID.GetValue()].Num() == 0)
		{
			AddUniqueTo(*InOutOrphanedVerticesPtr, VertexID);
		}
	}
	EdgeToVertices[EdgeID.GetValue() * 2] = FVertexID(INDEX_NONE);
	EdgeToVertices[EdgeID.GetValue() * 2 + 1] = FVertexID(INDEX_NONE);
	EdgeElements.Remove(EdgeID);
}

TArray<FPolygonID> FMeshDescription::GetEdgeConnectedPolygons(const FEdgeID EdgeID) const
{
	TArray<FPolygonID> Result;
	for (const FTriangleID TriangleID : Links().EdgeToTriangles[EdgeID.GetValue()]) { AddUniqueTo(Result, TriangleToPolygon[TriangleID.GetValue()]); }
	return Result;
}

// The direction does not matter: an edge stored as 4 to 9 is found for 9 and 4 as well. Each edge
// is in the lists of both its ends, so searching one is enough. Invalid vertices give INDEX_NONE,
// as does a missing edge.
FEdgeID FMeshDescription::GetVertexPairEdge(const FVertexID VertexID0, const FVertexID VertexID1) const
{
	if (!IsVertexValid(VertexID0) || !IsVertexValid(VertexID1)) { return FEdgeID(INDEX_NONE); }
	for (const FEdgeID EdgeID : Links().VertexToEdges[VertexID0.GetValue()])
	{
		const FVertexID A = EdgeToVertices[EdgeID.GetValue() * 2];
		const FVertexID B = EdgeToVertices[EdgeID.GetValue() * 2 + 1];
		if ((A == VertexID0 && B == VertexID1) || (A == VertexID1 && B == VertexID0)) { return EdgeID; }
	}
	return FEdgeID(INDEX_NONE);
}

// True for an edge that only divides one polygon, such as the diagonal of a quad. An edge with one
// triangle, or with more than two, is not internal.
bool FMeshDescription::IsEdgeInternal(const FEdgeID EdgeID) const
{
	const TMeshIDList<FTriangleID, 2>& Triangles = Links().EdgeToTriangles[EdgeID.GetValue()];
	return Triangles.Num() == 2 && TriangleToPolygon[Triangles[0].GetValue()] == TriangleToPolygon[Triangles[1].GetValue()];
}

// Triangles

void FMeshDescription::CreateTriangleInPolygon(const FTriangleID TriangleID, const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, const FVertexInstanceID* Corners, TArray<FEdgeID>* OutEdgeIDs)
{
	// Called once per triangle: the lists are fetched once and the corners' vertices,
	// valid since their instances are, are matched against edges over plain data.
	FDerivedLinks& Lists = Links();
	const int32 Base = TriangleID.GetValue() * 3;
	FVertexID Vertices[3];
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		const FVertexInstanceID InstanceID = Corners[Corner];
		check(IsVertexInstanceValid(InstanceID));
		Vertices[Corner] = InstanceToVertex[InstanceID.GetValue()];
		TriangleToInstances[Base + Corner] = InstanceID;
		TriangleToVertices[Base + Corner] = Vertices[Corner];
		// AddUnique, because a collapsed triangle may name the same instance at two corners.
		Lists.InstanceToTriangles[InstanceID.GetValue()].AddUnique(TriangleID);
	}
	// Side k runs from corner k to the next, wrapping round: 0 to 1, 1 to 2, 2 to 0.
	// TriangleToEdges keeps this order, and ReversePolygonFacing depends on it.
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		const FVertexID From = Vertices[Corner];
		const FVertexID To = Vertices[(Corner + 1) % 3];
		FEdgeID EdgeID(INDEX_NONE);
		// Fetched again for each side, because CreateEdge below can grow EdgeToVertices and move
		// its memory.
		const FVertexID* Ends = EdgeToVertices.GetData();
		for (const FEdgeID Candidate : Lists.VertexToEdges[From.GetValue()])
		{
			const FVertexID A = Ends[Candidate.GetValue() * 2];
			const FVertexID B = Ends[Candidate.GetValue() * 2 + 1];
			if ((A == From && B == To) || (A == To && B == From)) { EdgeID = Candidate; break; }
		}
		if (EdgeID == INDEX_NONE)
		{
			EdgeID = CreateEdge(From, To);
			// Only edges made here are reported, not those shared with earlier triangles.
			if (OutEdgeIDs) { OutEdgeIDs->Add(EdgeID); }
		}
		TriangleToEdges[Base + Corner] = EdgeID;
		// For corners on vertices A, B, A the first two sides are one edge, which must list the
		// triangle once.
		Lists.EdgeToTriangles[EdgeID.GetValue()].AddUnique(TriangleID);
	}
	// The polygon and its group are stored directly with the triangle; SetPolygonPolygonGroup has
	// to update this copy of the group.
	TriangleToPolygon[TriangleID.GetValue()] = PolygonID;
	TriangleToGroup[TriangleID.GetValue()] = PolygonGroupID;
	Lists.PolygonToTriangles[PolygonID.GetValue()].Add(TriangleID);
}

// Every triangle belongs to a polygon, so this makes a polygon with a contour of three corners to
// hold it. Needs exactly three instances and a valid group.
FTriangleID FMeshDescription::CreateTriangle(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs)
{
	check(VertexInstanceIDs.Num() == 3 && IsPolygonGroupValid(PolygonGroupID));
	const FPolygonID PolygonID = PolygonElements.Add();
	// The polygon's slots must exist before CreateTriangleInPolygon adds the triangle to them.
	GrowPolygonSlots();
	PolygonToContour[PolygonID.GetValue()].Reset();
	for (const FVertexInstanceID InstanceID : VertexInstanceIDs) { PolygonToContour[PolygonID.GetValue()].Add(InstanceID); }
	Links().PolygonToTriangles[PolygonID.GetValue()].Reset();
	PolygonToGroup[PolygonID.GetValue()] = PolygonGroupID;
	Links().GroupToPolygons[PolygonGroupID.GetValue()].Add(PolygonID);

	const FTriangleID TriangleID = TriangleElements.Add();
	GrowTriangleSlots();
	CreateTriangleInPolygon(TriangleID, PolygonID, PolygonGroupID, VertexInstanceIDs.GetData(), OutEdgeIDs);
	return TriangleID;
}

void FMeshDescription::CreateTriangleWithID(const FTriangleID TriangleID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs)
{
	check(VertexInstanceIDs.Num() == 3 && IsPolygonGroupValid(PolygonGroupID));
	// Tried before the polygon is made, so a refused ID leaves no polygon without a triangle. The
	// polygon takes an ID of its own, which need not equal the triangle's.
	if (!TriangleElements.Insert(TriangleID)) { return; }
	GrowTriangleSlots();
	const FPolygonID PolygonID = PolygonElements.Add();
	GrowPolygonSlots();
	PolygonToContour[PolygonID.GetValue()].Reset();
	for (const FVertexInstanceID InstanceID : VertexInstanceIDs) { PolygonToContour[PolygonID.GetValue()].Add(InstanceID); }
	Links().PolygonToTriangles[PolygonID.GetValue()].Reset();
	PolygonToGroup[PolygonID.GetValue()] = PolygonGroupID;
	Links().GroupToPolygons[PolygonGroupID.GetValue()].Add(PolygonID);
	CreateTriangleInPolygon(TriangleID, PolygonID, PolygonGroupID, VertexInstanceIDs.GetData(), OutEdgeIDs);
}

// Unlinks a triangle from its edges and instances and frees its slot, but leaves the polygon's
// triangle list to the caller. Parts left without a triangle are collected, not deleted.
void FMeshDescription::RemoveTriangleLinks(const FTriangleID TriangleID, TArray<FEdgeID>* InOutOrphanedEdgesPtr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr)
{
	const int32 Base = TriangleID.GetValue() * 3;
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		const FEdgeID EdgeID = TriangleToEdges[Base + Corner];
		Links().EdgeToTriangles[EdgeID.GetValue()].Remove(TriangleID);
		// Tested after the removal, so an edge shared by two triangles is reported only when the
		// second one goes.
		if (InOutOrphanedEdgesPtr && Links().EdgeToTriangles[EdgeID.GetValue()].Num() == 0) { AddUniqueTo(*InOutOrphanedEdgesPtr, EdgeID); }
		const FVertexInstanceID InstanceID = TriangleToInstances[Base + Corner];
		Links().InstanceToTriangles[InstanceID.GetValue()].Remove(TriangleID);
		if (InOutOrphanedVertexInstancesPtr && Links().InstanceToTriangles[InstanceID.GetValue()].Num() == 0) { AddUniqueTo(*InOutOrphanedVertexInstancesPtr, InstanceID); }
		TriangleToEdges[Base + Corner] = FEdgeID(INDEX_NONE);
		TriangleToInstances[Base + Corner] = FVertexInstanceID(INDEX_NONE);
		TriangleToVertices[Base + Corner] = FVertexID(INDEX_NONE);
	}
	TriangleToPolygon[TriangleID.GetValue()] = FPolygonID(INDEX_NONE);
	TriangleToGroup[TriangleID.GetValue()] = FPolygonGroupID(INDEX_NONE);
	TriangleElements.Remove(TriangleID);
}

// Reads the group from PolygonToGroup, so callers must not clear or overwrite that entry until
// this has run.
void FMeshDescription::RemovePolygonFromGroup(const FPolygonID PolygonID, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr)
{
	const FPolygonGroupID GroupID = PolygonToGroup[PolygonID.GetValue()];
	TArray<FPolygonID>& GroupPolygons = Links().GroupToPolygons[GroupID.GetValue()];
	const int32 Index = GroupPolygons.Find(PolygonID);
	if (Index != INDEX_NONE) { GroupPolygons.RemoveAt(Index); }
	// A null array means the caller does not want to hear of groups that have become empty.
	if (InOutOrphanedPolygonGroupsPtr && GroupPolygons.Num() == 0) { AddUniqueTo(*InOutOrphanedPolygonGroupsPtr, GroupID); }
}

void FMeshDescription::DeleteTriangle(const FTriangleID TriangleID, TArray<FEdgeID>* InOutOrphanedEdgesPtr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr)
{
	if (!IsTriangleValid(TriangleID)) { return; }
	// RemoveTriangleLinks sets this entry to INDEX_NONE, so it has to be read first.
	const FPolygonID PolygonID = TriangleToPolygon[TriangleID.GetValue()];
	RemoveTriangleLinks(TriangleID, InOutOrphanedEdgesPtr, InOutOrphanedVertexInstancesPtr);
	Links().PolygonToTriangles[PolygonID.GetValue()].Remove(TriangleID);
	// A polygon goes with its last triangle. While others remain, the polygon and its contour stay
	// as they are.
	if (Links().PolygonToTriangles[PolygonID.GetValue()].Num() == 0)
	{
		RemovePolygonFromGroup(PolygonID, InOutOrphanedPolygonGroupsPtr);
		PolygonToContour[PolygonID.GetValue()].Reset();
		PolygonToGroup[PolygonID.GetValue()] = FPolygonGroupID(INDEX_NONE);
		PolygonElements.Remove(PolygonID);
	}
}

// Neighbours are triangles that share an edge; touching at a vertex alone is not enough. One that
// shares two edges is listed once.
TArray<FTriangleID> FMeshDescription::GetTriangleAdjacentTriangles(const FTriangleID TriangleID) const
{
	TArray<FTriangleID> Result;
	for (const FEdgeID EdgeID : GetTriangleEdges(TriangleID))
	{
		for (const FTriangleID Other : Links().EdgeToTriangles[EdgeID.GetValue()])
		{
			if (Other != TriangleID) { AddUniqueTo(Result, Other); }
		}
	}
	return Result;
}

// Polygons

void FMeshDescription::CreatePolygonInternal(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs)
{
	// The caller has already taken the ID and checked the group and corner count; only the slots
	// may still be lacking.
	GrowPolygonSlots();
	TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour[PolygonID.GetValue()];
	Contour.Reset();
	for (const FVertexInstanceID InstanceID : VertexInstanceIDs) { Contour.Add(InstanceID); }
	Links().PolygonToTriangles[PolygonID.GetValue()].Reset();
	PolygonToGroup[PolygonID.GetValue()] = PolygonGroupID;
	Links().GroupToPolygons[PolygonGroupID.GetValue()].Add(PolygonID);

	// The result holds positions in the outline, three for each triangle: 0, 1, 2, 0, 2, 3 splits
	// a quad in two. They are turned back into instance IDs below.
	const TArray<int32> Corners = TriangulateOutline(VertexInstanceIDs);
	for (int32 Index = 0; Index + 2 < Corners.Num(); Index += 3)
	{
		const FVertexInstanceID Triangle[3] = {VertexInstanceIDs[Corners[Index]], VertexInstanceIDs[Corners[Index + 1]], VertexInstanceIDs[Corners[Index + 2]]};
		const FTriangleID TriangleID = TriangleElements.Add();
		// Inside the loop because every new triangle may need another slot.
		GrowTriangleSlots();
		CreateTriangleInPolygon(TriangleID, PolygonID, PolygonGroupID, Triangle, OutEdgeIDs);
	}
	// The outline's own edges exist even where a triangle does not run along them (never, for a simple outline).
	for (int32 Index = 0; Index < VertexInstanceIDs.Num(); ++Index)
	{
		const FVertexID From = InstanceToVertex[VertexInstanceIDs[Index].GetValue()];
		// The remainder closes the outline: with 4 corners, the side that starts at 3 ends at 0.
		const FVertexID To = InstanceToVertex[VertexInstanceIDs[(Index + 1) % VertexInstanceIDs.Num()].GetValue()];
		if (GetVertexPairEdge(From, To) == INDEX_NONE)
		{
			const FEdgeID EdgeID = CreateEdge(From, To);
			if (OutEdgeIDs) { OutEdgeIDs->Add(EdgeID); }
		}
	}
}

// Needs at least three corners and a valid group. OutEdgeIDs, if given, receives the edges that
// did not exist before.
FPolygonID FMeshDescription::CreatePolygon(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs)
{
	check(VertexInstanceIDs.Num() >= 3 && IsPolygonGroupValid(PolygonGroupID));
	const FPolygonID PolygonID = PolygonElements.Add();
	CreatePolygonInternal(PolygonID, PolygonGroupID, VertexInstanceIDs, OutEdgeIDs);
	return PolygonID;
}

void FMeshDescription::CreatePolygonWithID(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs)
{
	check(VertexInstanceIDs.Num() >= 3 && IsPolygonGroupValid(PolygonGroupID));
	// A refused ID returns before the group or any edge is touched.
	if (!PolygonElements.Insert(PolygonID)) { return; }
	CreatePolygonInternal(PolygonID, PolygonGroupID, VertexInstanceIDs, OutEdgeIDs);
}

// Removes the polygon with all its triangles. Edges, instances and the group stay in the mesh even
// if nothing uses them now; the orphan arrays name them for the caller to delete.
void FMeshDescription::DeletePolygon(const FPolygonID PolygonID, TArray<FEdgeID>* InOutOrphanedEdgesPtr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr)
{
	if (!IsPolygonValid(PolygonID)) { return; }
	const TArray<FTriangleID> Triangles = Links().PolygonToTriangles[PolygonID.GetValue()].View().ToArray();
	for (const FTriangleID TriangleID : Triangles) { RemoveTriangleLinks(TriangleID, InOutOrphanedEdgesPtr, InOutOrphanedVertexInstancesPtr); }
	// The calls above leave this list alone, so it is cleared in one step.
	Links().PolygonToTriangles[PolygonID.GetValue()].Reset();
	RemovePolygonFromGroup(PolygonID, InOutOrphanedPolygonGroupsPtr);
	PolygonToContour[PolygonID.GetValue()].Reset();
	PolygonToGroup[PolygonID.GetValue()] = FPolygonGroupID(INDEX_NONE);
	PolygonElements.Remove(PolygonID);
}

// Follows the contour, so the order is that of the outline and a vertex met twice appears twice.
TArray<FVertexID> FMeshDescription::GetPolygonVertices(const FPolygonID PolygonID) const
{
	TArray<FVertexID> Result;
	for (const FVertexInstanceID InstanceID : PolygonToContour[PolygonID.GetValue()]) { Result.Add(InstanceToVertex[InstanceID.GetValue()]); }
	return Result;
}

// Looks up an edge for each pair of neighbouring corners, the last joined to the first. A pair
// without an edge is skipped, so the result can be shorter than the contour.
TArray<FEdgeID> FMeshDescription::GetPolygonPerimeterEdges(const FPolygonID PolygonID) const
{
	TArray<FEdgeID> Result;
	const TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour[PolygonID.GetValue()];
	for (int32 Index = 0; Index < Contour.Num(); ++Index)
	{
		const FEdgeID EdgeID = GetVertexPairEdge(InstanceToVertex[Contour[Index].GetValue()], InstanceToVertex[Contour[(Index + 1) % Contour.Num()].GetValue()]);
		if (EdgeID != INDEX_NONE) { Result.Add(EdgeID); }
	}
	return Result;
}

TArray<FEdgeID> FMeshDescription::GetPolygonInternalEdges(const FPolygonID PolygonID) const
{
	TArray<FEdgeID> Result;
	for (const FTriangleID TriangleID : Links().PolygonToTriangles[PolygonID.GetValue()])
	{
		for (const FEdgeID EdgeID : GetTriangleEdges(TriangleID))
		{
			// An internal edge is met from both its triangles and kept once: a quad split in two
			// shows six sides here but yields only the diagonal.
			if (IsEdgeInternal(EdgeID)) { AddUniqueTo(Result, EdgeID); }
		}
	}
	return Result;
}

// An invalid polygon or group changes nothing. Assigning the group it already has only moves the
// polygon to the end of that group's list.
void FMeshDescription::SetPolygonPolygonGroup(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID)
{
	if (!IsPolygonValid(PolygonID) || !IsPolygonGroupValid(PolygonGroupID)) { return; }
	// Has to come before PolygonToGroup is overwritten, since it looks up the old group there. A
	// group emptied by this is kept and not reported.
	RemovePolygonFromGroup(PolygonID, nullptr);
	PolygonToGroup[PolygonID.GetValue()] = PolygonGroupID;
	Links().GroupToPolygons[PolygonGroupID.GetValue()].Add(PolygonID);
	for (const FTriangleID TriangleID : Links().PolygonToTriangles[PolygonID.GetValue()]) { TriangleToGroup[TriangleID.GetValue()] = PolygonGroupID; }
}

// Turns the contour and each triangle round. The same instances and edges stay in use, so the
// reverse lists need no change.
void FMeshDescription::ReversePolygonFacing(const FPolygonID PolygonID)
{
	if (!IsPolygonValid(PolygonID)) { return; }
	TMeshIDList<FVertexInstanceID, 4>& Contour = PolygonToContour[PolygonID.GetValue()];
	FVertexInstanceID* Data = Contour.GetData();
	// Swaps from both ends toward the middle: a, b, c, d becomes d, c, b, a, and with an odd count
	// the middle corner stays in place.
	for (int32 Low = 0, High = Contour.Num() - 1; Low < High; ++Low, --High)
	{
		const FVertexInstanceID Swap = Data[Low];
		Data[Low] = Data[High];
		Data[High] = Swap;
	}
	// Swapping corners 1 and 2 reverses a triangle; its edges follow the new corner order.
	for (const FTriangleID TriangleID : Links().PolygonToTriangles[PolygonID.GetValue()])
	{
		const int32 Base = TriangleID.GetValue() * 3;
		Swap(TriangleToInstances[Base + 1], TriangleToInstances[Base + 2]);
		Swap(TriangleToVertices[Base + 1], TriangleToVertices[Base + 2]);
		// Corners A, B, C have the edges AB, BC, CA. As A, C, B the sides are AC, CB, BA, which
		// are the old third, second and first edges.
		const FEdgeID E0 = TriangleToEdges[Base];
		const FEdgeID E1 = TriangleToEdges[Base + 1];
		const FEdgeID E2 = TriangleToEdges[Base + 2];
		TriangleToEdges[Base] = E2;
		TriangleToEdges[Base + 1] = E1;
		TriangleToEdges[Base + 2] = E0;
	}
}

// Visits each polygon once. An edge shared by two polygons keeps the order of its own two ends.
void FMeshDescription::ReverseAllPolygonFacing()
{
	for (const FPolygonID PolygonID : PolygonElements.GetElementIDs()) { ReversePolygonFacing(PolygonID); }
}

// Polygon groups

FPolygonGroupID FMeshDescription::CreatePolygonGroup()
{
	const FPolygonGroupID GroupID = PolygonGroupElements.Add();
	// The group list must have a slot for the new ID before it is indexed below.
	GrowGroupSlots();
	Links().GroupToPolygons[GroupID.GetValue()].Reset();
	return GroupID;
}

void FMeshDescription::CreatePolygonGroupWithID(const FPolygonGroupID PolygonGroupID)
{
	if (!PolygonGroupElements.Insert(PolygonGroupID)) { return; }
	GrowGroupSlots();
	Links().GroupToPolygons[PolygonGroupID.GetValue()].Reset();
}

// Only an empty group can be removed; its polygons must first be deleted or moved with
// SetPolygonPolygonGroup.
void FMeshDescription::DeletePolygonGroup(const FPolygonGroupID PolygonGroupID)
{
	if (!IsPolygonGroupValid(PolygonGroupID) || Links().GroupToPolygons[PolygonGroupID.GetValue()].Num() > 0) { return; }
	PolygonGroupElements.Remove(PolygonGroupID);
}

// Lists triangles polygon by polygon. No duplicate test is needed, as a triangle has one polygon
// and a polygon one group.
TArray<FTriangleID> FMeshDescription::GetPolygonGroupTriangles(const FPolygonGroupID PolygonGroupID) const
{
	TArray<FTriangleID> Result;
	for (const FPolygonID PolygonID : Links().GroupToPolygons[PolygonGroupID.GetValue()])
	{
		for (const FTriangleID TriangleID : Links().PolygonToTriangles[PolygonID.GetValue()]) { Result.Add(TriangleID); }
	}
	return Result;
}

// Adds up list lengths without building the array, and gives the same number as the size of
// GetPolygonGroupTriangles.
int32 FMeshDescription::GetNumPolygonGroupTriangles(const FPolygonGroupID PolygonGroupID) const
{
	int32 Count = 0;
	for (const FPolygonID PolygonID : Links().GroupToPolygons[PolygonGroupID.GetValue()]) { Count += Links().PolygonToTriangles[PolygonID.GetValue()].Num(); }
	return Count;
}
