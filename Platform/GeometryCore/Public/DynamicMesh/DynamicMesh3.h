// FDynamicMesh3: an editable triangle mesh whose vertex and triangle ids stay put while elements
// are removed (ids with gaps until CompactInPlace), with edges kept for adjacency, optional
// polygroups per triangle and an optional attribute set (UV and normal layers, material ids).
// A triangle (A, B, C) faces the side from which its corners run counter-clockwise: its normal is
// (B - A) x (C - A).
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "BoxTypes.h"
#include "DynamicMesh/DynamicMeshAttributeSet.h"
#include "GeometryTypes.h"
#include "IndexTypes.h"

namespace UE::Geometry
{
	class GEOMETRYCORE_API FDynamicMesh3
	{
	public:
		static constexpr int32 InvalidID = IndexConstants::InvalidID;
		/** AppendTriangle's answer when an edge already has two triangles. */
		static constexpr int32 NonManifoldID = -2;
		/** AppendTriangle's answer when the same triangle exists already. */
		static constexpr int32 DuplicateTriangleID = -3;

		FDynamicMesh3() = default;
		FDynamicMesh3(const FDynamicMesh3& Other);
		FDynamicMesh3(FDynamicMesh3&& Other) = default;
		FDynamicMesh3& operator=(const FDynamicMesh3& Other);
		FDynamicMesh3& operator=(FDynamicMesh3&& Other) = default;
		~FDynamicMesh3();

		void Clear();
		void Copy(const FDynamicMesh3& Other) { *this = Other; }

		// Vertices
		int32 AppendVertex(const FVector3d& Position);
		bool IsVertex(int32 VertexID) const { return VertexID >= 0 && VertexID < VertexValid.Num() && VertexValid[VertexID] != 0; }
		FVector3d GetVertex(int32 VertexID) const { return Positions[VertexID]; }
		const FVector3d& GetVertexRef(int32 VertexID) const { return Positions[VertexID]; }
		void SetVertex(int32 VertexID, const FVector3d& Position) { Positions[VertexID] = Position; }
		int32 VertexCount() const { return NumVertices; }
		int32 MaxVertexID() const { return Positions.Num(); }
		/** Every live vertex id, in id order. */
		TArray<int32> VertexIndices() const;
		/** The triangles around a vertex (unordered). */
		void GetVtxTriangles(int32 VertexID, TArray<int32>& OutTriangles) const;
		/** The vertices that share an edge with the vertex. */
		void GetVtxNeighbours(int32 VertexID, TArray<int32>& OutVertices) const;
		const TArray<int32>& GetVtxEdges(int32 VertexID) const { return VertexEdges[VertexID]; }
		bool IsBoundaryVertex(int32 VertexID) const;

		// Triangles
		/** The new triangle's id, or InvalidID (bad or repeated corners), NonManifoldID or DuplicateTriangleID. */
		int32 AppendTriangle(const FIndex3i& Triangle, int32 GroupID = 0);
		int32 AppendTriangle(int32 A, int32 B, int32 C, int32 GroupID = 0) { return AppendTriangle(FIndex3i(A, B, C), GroupID); }
		/** What AppendTriangles does with a triangle refused as NonManifoldID or DuplicateTriangleID. */
		enum class ERefusedTriangle : uint8
		{
			Skip,
			/** Appended on three new vertices at its corners' positions, so it stands apart from the surface. */
			GiveOwnCorners,
		};
		/**
		 * Appends the triangles in order with the ids, edges, groups and refusals that AppendTriangle one
		 * at a time would give (OutIDs: each one's answer), building the edges in one pass into arrays
		 * sized once. GroupIDs is empty or one per triangle.
		 */
		void AppendTriangles(TArrayView<const FIndex3i> NewTriangles, TArrayView<const int32> GroupIDs, TArray<int32>& OutIDs,
			ERefusedTriangle Refused = ERefusedTriangle::Skip);
		EMeshResult RemoveTriangle(int32 TriangleID, bool bRemoveIsolatedVertices = true);
		bool IsTriangle(int32 TriangleID) const { return TriangleID >= 0 && TriangleID < TriangleValid.Num() && TriangleValid[TriangleID] != 0; }
		FIndex3i GetTriangle(int32 TriangleID) const { return Triangles[TriangleID]; }
		FIndex3i GetTriEdges(int32 TriangleID) const { return TriangleEdges[TriangleID]; }
		int32 TriangleCount() const { return NumTriangles; }
		int32 MaxTriangleID() const { return Triangles.Num(); }
		TArray<int32> TriangleIndices() const;
		void GetTriVertices(int32 TriangleID, FVector3d& A, FVector3d& B, FVector3d& C) const;
		/** Unit normal, zero for a degenerate triangle. */
		FVector3d GetTriNormal(int32 TriangleID) const;
		double GetTriArea(int32 TriangleID) const;
		FVector3d GetTriCentroid(int32 TriangleID) const;

		// Edges
		int32 EdgeCount() const { return NumEdges; }
		int32 MaxEdgeID() const { return EdgeVertices.Num(); }
		bool IsEdge(int32 EdgeID) const { return EdgeID >= 0 && EdgeID < EdgeValid.Num() && EdgeValid[EdgeID] != 0; }
		TArray<int32> EdgeIndices() const;
		FIndex2i GetEdgeV(int32 EdgeID) const { return EdgeVertices[EdgeID]; }
		/** The one or two triangles of the edge (B is InvalidID on a boundary). */
		FIndex2i GetEdgeT(int32 EdgeID) const { return EdgeTriangles[EdgeID]; }
		bool IsBoundaryEdge(int32 EdgeID) const { return EdgeTriangles[EdgeID].B == InvalidID; }
		int32 FindEdge(int32 VertexA, int32 VertexB) const;
		/** True when every edge has two triangles (an empty mesh is closed). */
		bool IsClosed() const;

		// Polygroups
		bool HasTriangleGroups() const { return bHasGroups; }
		void EnableTriangleGroups(int32 InitialGroup = 0);
		void DiscardTriangleGroups() { bHasGroups = false; TriangleGroups.Reset(); MaxGroup = 0; }
		int32 GetTriangleGroup(int32 TriangleID) const { return bHasGroups && TriangleID < TriangleGroups.Num() ? TriangleGroups[TriangleID] : 0; }
		void SetTriangleGroup(int32 TriangleID, int32 GroupID);
		int32 AllocateTriangleGroup() { return ++MaxGroup; }
		/** One more than the largest group id used. */
		int32 MaxGroupID() const { return MaxGroup + 1; }

		// Attributes
		bool HasAttributes() const { return AttributeSet.IsValid(); }
		void EnableAttributes();
		void DiscardAttributes() { AttributeSet.Reset(); }
		FDynamicMeshAttributeSet* Attributes() { return AttributeSet.Get(); }
		const FDynamicMeshAttributeSet* Attributes() const { return AttributeSet.Get(); }

		/** Turns every triangle over (corners B and C swapped, overlays too); normals are negated when asked. */
		void ReverseOrientation(bool bFlipNormals = true);

		FAxisAlignedBox3d GetBounds(bool bParallel = false) const;
		bool IsCompact() const { return NumVertices == Positions.Num() && NumTriangles == Triangles.Num(); }
		/** Removes the gaps: vertex and triangle ids become 0..Count-1 in their old order. */
		void CompactInPlace();
		/** Topology and attribute references are consistent (for tests and checks). */
		bool CheckValidity() const;

	private:
		int32 AddEdge(int32 A, int32 B, int32 Triangle);
		FIndex3i AppendOwnCorners(const FIndex3i& Triangle);

		TArray<FVector3d> Positions;
		TArray<uint8> VertexValid;
		TArray<TArray<int32>> VertexEdges;
		int32 NumVertices = 0;

		TArray<FIndex3i> Triangles;
		TArray<FIndex3i> TriangleEdges;
		TArray<uint8> TriangleValid;
		TArray<int32> TriangleGroups;
		int32 NumTriangles = 0;
		bool bHasGroups = false;
		int32 MaxGroup = 0;

		TArray<FIndex2i> EdgeVertices;
		TArray<FIndex2i> EdgeTriangles;
		TArray<uint8> EdgeValid;
		int32 NumEdges = 0;

		TUniquePtr<FDynamicMeshAttributeSet> AttributeSet;
	};
}
