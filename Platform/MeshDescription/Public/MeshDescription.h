// FMeshDescription: editable mesh geometry as structure-of-arrays. Vertices hold positions; vertex
// instances are a vertex's corners with their own normals, tangents, colours and UVs; edges join
// two vertices; triangles join three vertex instances and belong to a polygon (one or more
// triangles) and to a polygon group (a section with one material slot).
#pragma once

#include <atomic>
#include <mutex>

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "MeshAttributeArray.h"
#include "MeshElementAdjacency.h"
#include "MeshElementContainer.h"
#include "MeshTypes.h"

class FArchive;
class FSHA1;

/** Where Compact moved each element: the new id of every old slot, INDEX_NONE for removed slots. */
struct FElementIDRemappings
{
	TArray<int32> NewVertexIndexLookup;
	TArray<int32> NewVertexInstanceIndexLookup;
	TArray<int32> NewEdgeIndexLookup;
	TArray<int32> NewTriangleIndexLookup;
	TArray<int32> NewPolygonIndexLookup;
	TArray<int32> NewPolygonGroupIndexLookup;

	FVertexID GetRemappedVertexID(FVertexID ID) const { return Remapped(NewVertexIndexLookup, ID.GetValue()); }
	FVertexInstanceID GetRemappedVertexInstanceID(FVertexInstanceID ID) const { return Remapped(NewVertexInstanceIndexLookup, ID.GetValue()); }
	FEdgeID GetRemappedEdgeID(FEdgeID ID) const { return Remapped(NewEdgeIndexLookup, ID.GetValue()); }
	FTriangleID GetRemappedTriangleID(FTriangleID ID) const { return Remapped(NewTriangleIndexLookup, ID.GetValue()); }
	FPolygonID GetRemappedPolygonID(FPolygonID ID) const { return Remapped(NewPolygonIndexLookup, ID.GetValue()); }
	FPolygonGroupID GetRemappedPolygonGroupID(FPolygonGroupID ID) const { return Remapped(NewPolygonGroupIndexLookup, ID.GetValue()); }

private:
	static int32 Remapped(const TArray<int32>& Lookup, int32 Index) { return Lookup.IsValidIndex(Index) ? Lookup[Index] : INDEX_NONE; }
};

struct MESHDESCRIPTION_API FMeshDescription
{
public:
	FMeshDescription() = default;
	FMeshDescription(const FMeshDescription&) = default;
	FMeshDescription(FMeshDescription&&) noexcept = default;
	FMeshDescription& operator=(const FMeshDescription&) = default;
	FMeshDescription& operator=(FMeshDescription&&) noexcept = default;

	TMeshElementContainer<FVertexID>& Vertices() { return VertexElements; }
	const TMeshElementContainer<FVertexID>& Vertices() const { return VertexElements; }
	TMeshElementContainer<FVertexInstanceID>& VertexInstances() { return VertexInstanceElements; }
	const TMeshElementContainer<FVertexInstanceID>& VertexInstances() const { return VertexInstanceElements; }
	TMeshElementContainer<FEdgeID>& Edges() { return EdgeElements; }
	const TMeshElementContainer<FEdgeID>& Edges() const { return EdgeElements; }
	TMeshElementContainer<FTriangleID>& Triangles() { return TriangleElements; }
	const TMeshElementContainer<FTriangleID>& Triangles() const { return TriangleElements; }
	TMeshElementContainer<FPolygonID>& Polygons() { return PolygonElements; }
	const TMeshElementContainer<FPolygonID>& Polygons() const { return PolygonElements; }
	TMeshElementContainer<FPolygonGroupID>& PolygonGroups() { return PolygonGroupElements; }
	const TMeshElementContainer<FPolygonGroupID>& PolygonGroups() const { return PolygonGroupElements; }

	TAttributesSet<FVertexID>& VertexAttributes() { return VertexElements.GetAttributes(); }
	const TAttributesSet<FVertexID>& VertexAttributes() const { return VertexElements.GetAttributes(); }
	TAttributesSet<FVertexInstanceID>& VertexInstanceAttributes() { return VertexInstanceElements.GetAttributes(); }
	const TAttributesSet<FVertexInstanceID>& VertexInstanceAttributes() const { return VertexInstanceElements.GetAttributes(); }
	TAttributesSet<FEdgeID>& EdgeAttributes() { return EdgeElements.GetAttributes(); }
	const TAttributesSet<FEdgeID>& EdgeAttributes() const { return EdgeElements.GetAttributes(); }
	TAttributesSet<FTriangleID>& TriangleAttributes() { return TriangleElements.GetAttributes(); }
	const TAttributesSet<FTriangleID>& TriangleAttributes() const { return TriangleElements.GetAttributes(); }
	TAttributesSet<FPolygonID>& PolygonAttributes() { return PolygonElements.GetAttributes(); }
	const TAttributesSet<FPolygonID>& PolygonAttributes() const { return PolygonElements.GetAttributes(); }
	TAttributesSet<FPolygonGroupID>& PolygonGroupAttributes() { return PolygonGroupElements.GetAttributes(); }
	const TAttributesSet<FPolygonGroupID>& PolygonGroupAttributes() const { return PolygonGroupElements.GetAttributes(); }

	/** Removes every element; registered attributes stay, with no values. */
	void Empty();
	bool IsEmpty() const;
	/** Whether some element slot is free (Compact would renumber). */
	bool NeedsCompact() const;

	void ReserveNewVertices(int32 NumVertices);
	void ReserveNewVertexInstances(int32 NumVertexInstances);
	void ReserveNewEdges(int32 NumEdges);
	void ReserveNewTriangles(int32 NumTriangles);
	void ReserveNewPolygons(int32 NumPolygons);
	void ReserveNewPolygonGroups(int32 NumPolygonGroups);

	// Vertices
	FVertexID CreateVertex();
	void CreateVertexWithID(const FVertexID VertexID);
	/** Only an orphaned vertex (no instances, no edges) can go. */
	void DeleteVertex(const FVertexID VertexID);
	bool IsVertexValid(const FVertexID VertexID) const { return VertexElements.IsValid(VertexID); }
	bool IsVertexOrphaned(const FVertexID VertexID) const;
	TArrayView<const FVertexInstanceID> GetVertexVertexInstanceIDs(const FVertexID VertexID) const { return Links().VertexToInstances[VertexID.GetValue()].View(); }
	int32 GetNumVertexVertexInstances(const FVertexID VertexID) const { return Links().VertexToInstances[VertexID.GetValue()].Num(); }
	TArrayView<const FEdgeID> GetVertexConnectedEdgeIDs(const FVertexID VertexID) const { return Links().VertexToEdges[VertexID.GetValue()].View(); }
	int32 GetNumVertexConnectedEdges(const FVertexID VertexID) const { return Links().VertexToEdges[VertexID.GetValue()].Num(); }
	TArray<FTriangleID> GetVertexConnectedTriangles(const FVertexID VertexID) const;
	int32 GetNumVertexConnectedTriangles(const FVertexID VertexID) const { return GetVertexConnectedTriangles(VertexID).Num(); }
	TArray<FPolygonID> GetVertexConnectedPolygons(const FVertexID VertexID) const;
	TArray<FVertexID> GetVertexAdjacentVertices(const FVertexID VertexID) const;

	/**
	 * Count new vertices in one step, in new slots at the end (free slots stay free): the first id, the
	 * others follow it. In a description with no free slot the same as Count calls of CreateVertex.
	 */
	FVertexID CreateVertices(int32 Count);

	// Vertex instances
	FVertexInstanceID CreateVertexInstance(const FVertexID VertexID);
	/** One new instance of each listed vertex, in order, made as CreateVertices makes vertices: the first id. */
	FVertexInstanceID CreateVertexInstances(TArrayView<const FVertexID> VertexIDs);
	void CreateVertexInstanceWithID(const FVertexInstanceID VertexInstanceID, const FVertexID VertexID);
	/** Only an instance that no triangle uses can go; its vertex is added to the orphans when it has no instance left. */
	void DeleteVertexInstance(const FVertexInstanceID VertexInstanceID, TArray<FVertexID>* InOutOrphanedVerticesPtr = nullptr);
	bool IsVertexInstanceValid(const FVertexInstanceID VertexInstanceID) const { return VertexInstanceElements.IsValid(VertexInstanceID); }
	FVertexID GetVertexInstanceVertex(const FVertexInstanceID VertexInstanceID) const { return InstanceToVertex[VertexInstanceID.GetValue()]; }
	TArrayView<const FTriangleID> GetVertexInstanceConnectedTriangleIDs(const FVertexInstanceID VertexInstanceID) const { return Links().InstanceToTriangles[VertexInstanceID.GetValue()].View(); }
	int32 GetNumVertexInstanceConnectedTriangles(const FVertexInstanceID VertexInstanceID) const { return Links().InstanceToTriangles[VertexInstanceID.GetValue()].Num(); }
	TArray<FPolygonID> GetVertexInstanceConnectedPolygons(const FVertexInstanceID VertexInstanceID) const;

	// Edges
	FEdgeID CreateEdge(const FVertexID VertexID0, const FVertexID VertexID1);
	void CreateEdgeWithID(const FEdgeID EdgeID, const FVertexID VertexID0, const FVertexID VertexID1);
	/** Only an edge that no triangle uses can go; vertices left without edges and instances are added to the orphans. */
	void DeleteEdge(const FEdgeID EdgeID, TArray<FVertexID>* InOutOrphanedVerticesPtr = nullptr);
	bool IsEdgeValid(const FEdgeID EdgeID) const { return EdgeElements.IsValid(EdgeID); }
	FVertexID GetEdgeVertex(const FEdgeID EdgeID, int32 VertexNumber) const { check(VertexNumber == 0 || VertexNumber == 1); return EdgeToVertices[EdgeID.GetValue() * 2 + VertexNumber]; }
	TArrayView<const FVertexID> GetEdgeVertices(const FEdgeID EdgeID) const { return TArrayView<const FVertexID>(&EdgeToVertices[EdgeID.GetValue() * 2], 2); }
	TArrayView<const FTriangleID> GetEdgeConnectedTriangleIDs(const FEdgeID EdgeID) const { return Links().EdgeToTriangles[EdgeID.GetValue()].View(); }
	int32 GetNumEdgeConnectedTriangles(const FEdgeID EdgeID) const { return Links().EdgeToTriangles[EdgeID.GetValue()].Num(); }
	TArray<FPolygonID> GetEdgeConnectedPolygons(const FEdgeID EdgeID) const;
	/** The edge between the two vertices (either way round), or INDEX_NONE. */
	FEdgeID GetVertexPairEdge(const FVertexID VertexID0, const FVertexID VertexID1) const;
	/** An edge that lies inside a polygon (between two of its triangles) rather than on its outline. */
	bool IsEdgeInternal(const FEdgeID EdgeID) const;

	// Triangles
	/** A triangle of three vertex instances, in a new polygon of its own; missing edges are made. */
	FTriangleID CreateTriangle(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs = nullptr);
	/**
	 * A triangle of every three corners, each in a new polygon of its own, as CreateTriangle one after
	 * another makes them (missing edges made in the same order), with the triangle and polygon slots made
	 * as CreateVertices makes vertices: the first triangle's id, the others follow it.
	 */
	FTriangleID CreateTriangles(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> Corners);
	void CreateTriangleWithID(const FTriangleID TriangleID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs = nullptr);
	/** Removes the triangle (and its polygon when that empties); elements it leaves unused are reported, not deleted. */
	void DeleteTriangle(const FTriangleID TriangleID, TArray<FEdgeID>* InOutOrphanedEdgesPtr = nullptr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr = nullptr, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr = nullptr);
	bool IsTriangleValid(const FTriangleID TriangleID) const { return TriangleElements.IsValid(TriangleID); }
	TArrayView<const FVertexInstanceID> GetTriangleVertexInstances(const FTriangleID TriangleID) const { return TArrayView<const FVertexInstanceID>(&TriangleToInstances[TriangleID.GetValue() * 3], 3); }
	FVertexInstanceID GetTriangleVertexInstance(const FTriangleID TriangleID, int32 Index) const { check(Index >= 0 && Index < 3); return TriangleToInstances[TriangleID.GetValue() * 3 + Index]; }
	TArrayView<const FVertexID> GetTriangleVertices(const FTriangleID TriangleID) const { return TArrayView<const FVertexID>(&TriangleToVertices[TriangleID.GetValue() * 3], 3); }
	TArrayView<const FEdgeID> GetTriangleEdges(const FTriangleID TriangleID) const { return TArrayView<const FEdgeID>(&TriangleToEdges[TriangleID.GetValue() * 3], 3); }
	FPolygonID GetTrianglePolygon(const FTriangleID TriangleID) const { return TriangleToPolygon[TriangleID.GetValue()]; }
	FPolygonGroupID GetTrianglePolygonGroup(const FTriangleID TriangleID) const { return TriangleToGroup[TriangleID.GetValue()]; }
	/** Triangles that share an edge with this one. */
	TArray<FTriangleID> GetTriangleAdjacentTriangles(const FTriangleID TriangleID) const;

	// Polygons
	/** A polygon of the given outline (three or more corners, in order), split into triangles. */
	FPolygonID CreatePolygon(const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs = nullptr);
	void CreatePolygonWithID(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs = nullptr);
	void DeletePolygon(const FPolygonID PolygonID, TArray<FEdgeID>* InOutOrphanedEdgesPtr = nullptr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr = nullptr, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr = nullptr);
	bool IsPolygonValid(const FPolygonID PolygonID) const { return PolygonElements.IsValid(PolygonID); }
	TArrayView<const FTriangleID> GetPolygonTriangles(const FPolygonID PolygonID) const { return Links().PolygonToTriangles[PolygonID.GetValue()].View(); }
	int32 GetNumPolygonTriangles(const FPolygonID PolygonID) const { return Links().PolygonToTriangles[PolygonID.GetValue()].Num(); }
	/** The outline's vertex instances, in order. */
	TArrayView<const FVertexInstanceID> GetPolygonVertexInstances(const FPolygonID PolygonID) const { return PolygonToContour[PolygonID.GetValue()].View(); }
	int32 GetNumPolygonVertices(const FPolygonID PolygonID) const { return PolygonToContour[PolygonID.GetValue()].Num(); }
	TArray<FVertexID> GetPolygonVertices(const FPolygonID PolygonID) const;
	TArray<FEdgeID> GetPolygonPerimeterEdges(const FPolygonID PolygonID) const;
	TArray<FEdgeID> GetPolygonInternalEdges(const FPolygonID PolygonID) const;
	FPolygonGroupID GetPolygonPolygonGroup(const FPolygonID PolygonID) const { return PolygonToGroup[PolygonID.GetValue()]; }
	void SetPolygonPolygonGroup(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID);
	/** Reverses the outline and every triangle's winding. */
	void ReversePolygonFacing(const FPolygonID PolygonID);
	void ReverseAllPolygonFacing();

	// Polygon groups
	FPolygonGroupID CreatePolygonGroup();
	void CreatePolygonGroupWithID(const FPolygonGroupID PolygonGroupID);
	/** Only an empty group can go. */
	void DeletePolygonGroup(const FPolygonGroupID PolygonGroupID);
	bool IsPolygonGroupValid(const FPolygonGroupID PolygonGroupID) const { return PolygonGroupElements.IsValid(PolygonGroupID); }
	TArrayView<const FPolygonID> GetPolygonGroupPolygonIDs(const FPolygonGroupID PolygonGroupID) const { return TArrayView<const FPolygonID>(Links().GroupToPolygons[PolygonGroupID.GetValue()]); }
	int32 GetNumPolygonGroupPolygons(const FPolygonGroupID PolygonGroupID) const { return Links().GroupToPolygons[PolygonGroupID.GetValue()].Num(); }
	TArray<FTriangleID> GetPolygonGroupTriangles(const FPolygonGroupID PolygonGroupID) const;
	int32 GetNumPolygonGroupTriangles(const FPolygonGroupID PolygonGroupID) const;

	/**
	 * Frees the lists of who uses each vertex, instance, edge, polygon and group (found from the
	 * stored connectivity); they are made again on first use, as after a load. Not while another
	 * thread reads the description.
	 */
	void ReleaseDerivedLinks();
	/** Makes those lists now, if they were left to be made, rather than at their first use. */
	void MakeDerivedLinks() const { (void)Links(); }
	/** Whether those lists are made now: a reader that can do without them need not make them. */
	bool HasDerivedLinks() const { return Lazy.bMade.load(std::memory_order_acquire); }

	/** Renumbers every element densely, in the old order; OutRemappings tells where each went. */
	void Compact(FElementIDRemappings& OutRemappings);

	/** Writes or reads the whole description; a damaged stream leaves it empty and sets the archive's error. */
	void Serialize(FArchive& Ar);
	/** Elements, connectivity and attributes (sorted by name; transient ones left out when asked). */
	void HashInto(FSHA1& Sha, bool bSkipTransientAttributes) const;
	/** The bytes HashInto digests, handed to Feed in blocks: for a digest of another kind. */
	void HashInto(UE::MeshDescription::FHashFeed Feed, bool bSkipTransientAttributes) const;
	/** The parts HashInto's bytes come in: each part in turn hands Feed the bytes HashInto does. */
	static constexpr int32 NumHashParts = 15;
	/** One part's bytes, so a long digest can be read a part at a time. */
	void HashPartInto(int32 Part, UE::MeshDescription::FHashFeed Feed, bool bSkipTransientAttributes) const;

private:
	void GrowVertexSlots();
	void GrowInstanceSlots();
	void GrowEdgeSlots();
	void GrowTriangleSlots();
	void GrowPolygonSlots();
	void GrowGroupSlots();
	void CreatePolygonInternal(const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, TArrayView<const FVertexInstanceID> VertexInstanceIDs, TArray<FEdgeID>* OutEdgeIDs);
	void CreateTriangleInPolygon(const FTriangleID TriangleID, const FPolygonID PolygonID, const FPolygonGroupID PolygonGroupID, const FVertexInstanceID* Corners, TArray<FEdgeID>* OutEdgeIDs);
	void RemoveTriangleLinks(const FTriangleID TriangleID, TArray<FEdgeID>* InOutOrphanedEdgesPtr, TArray<FVertexInstanceID>* InOutOrphanedVertexInstancesPtr);
	void RemovePolygonFromGroup(const FPolygonID PolygonID, TArray<FPolygonGroupID>* InOutOrphanedPolygonGroupsPtr);
	/** Triangle corners (indices into the outline) for an outline of three or more corners. */
	TArray<int32> TriangulateOutline(TArrayView<const FVertexInstanceID> VertexInstanceIDs) const;
	void RebuildAdjacency();
	bool ValidateLoaded() const;

	TMeshElementContainer<FVertexID> VertexElements;
	TMeshElementContainer<FVertexInstanceID> VertexInstanceElements;
	TMeshElementContainer<FEdgeID> EdgeElements;
	TMeshElementContainer<FTriangleID> TriangleElements;
	TMeshElementContainer<FPolygonID> PolygonElements;
	TMeshElementContainer<FPolygonGroupID> PolygonGroupElements;

	// Connectivity, one entry per slot. This is what is stored; the derived lists below are made from it.
	TArray<FVertexID> InstanceToVertex;
	TArray<FVertexID> EdgeToVertices;
	TArray<FVertexInstanceID> TriangleToInstances;
	TArray<FVertexID> TriangleToVertices;
	TArray<FEdgeID> TriangleToEdges;
	TArray<FPolygonID> TriangleToPolygon;
	TArray<FPolygonGroupID> TriangleToGroup;
	TArray<TMeshIDList<FVertexInstanceID, 4>> PolygonToContour;
	TArray<FPolygonGroupID> PolygonToGroup;

	/** What is found from the stored connectivity: who uses each vertex, instance, edge, polygon and group. */
	struct FDerivedLinks
	{
		TArray<TMeshIDList<FVertexInstanceID, 2>> VertexToInstances;
		TArray<TMeshIDList<FEdgeID, 6>> VertexToEdges;
		TArray<TMeshIDList<FTriangleID, 3>> InstanceToTriangles;
		TArray<TMeshIDList<FTriangleID, 2>> EdgeToTriangles;
		TArray<TMeshIDList<FTriangleID, 2>> PolygonToTriangles;
		TArray<TArray<FPolygonID>> GroupToPolygons;
	};
	/**
	 * The derived lists and whether they are made. A loaded description makes them on first use, so a
	 * load that only renders or saves never pays for them. Making them and copying them hold one lock,
	 * so readers on several threads, and copies, see them whole.
	 */
	struct FLazyLinks
	{
		FDerivedLinks Lists;
		std::atomic<bool> bMade{true};

		FLazyLinks() = default;
		FLazyLinks(const FLazyLinks& Other) { CopyFrom(Other); }
		FLazyLinks(FLazyLinks&& Other) noexcept : Lists(MoveTemp(Other.Lists)), bMade(Other.bMade.load()) { Other.bMade.store(true); }
		FLazyLinks& operator=(const FLazyLinks& Other) { if (this != &Other) { CopyFrom(Other); } return *this; }
		FLazyLinks& operator=(FLazyLinks&& Other) noexcept
		{
			if (this != &Other) { Lists = MoveTemp(Other.Lists); bMade.store(Other.bMade.load()); Other.bMade.store(true); }
			return *this;
		}

	private:
		void CopyFrom(const FLazyLinks& Other)
		{
			std::lock_guard<std::mutex> Lock(LinksMutex());
			const bool bOtherMade = Other.bMade.load();
			Lists = bOtherMade ? Other.Lists : FDerivedLinks();
			bMade.store(bOtherMade);
		}
	};
	static std::mutex& LinksMutex();
	/** The derived lists, made first when a load left them to be made. */
	const FDerivedLinks& Links() const { if (!Lazy.bMade.load(std::memory_order_acquire)) { MakeLinks(); } return Lazy.Lists; }
	FDerivedLinks& Links() { if (!Lazy.bMade.load(std::memory_order_acquire)) { MakeLinks(); } return Lazy.Lists; }
	void MakeLinks() const;

	mutable FLazyLinks Lazy;
};
