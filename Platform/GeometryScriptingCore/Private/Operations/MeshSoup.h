// FMeshSoup: a mesh as plain arrays (positions, and triangles with their group, material id and
// corner UVs), for the operations that rebuild a mesh rather than edit it in place. Built back into
// a dynamic mesh, UV elements are shared where a vertex's corners agree and normals are smooth
// within each polygroup.
#pragma once

#include "CoreMinimal.h"
#include "DynamicMesh/DynamicMesh3.h"

namespace UE::Geometry
{
	struct FSoupTriangle
	{
		FIndex3i V;
		int32 Group = 0;
		int32 MaterialID = 0;
		/** Corner UVs per layer; a layer whose flag is off has no UVs on this triangle. */
		TArray<FVector2f> UVs;
		uint32 UVSetMask = 0;
	};

	class FMeshSoup
	{
	public:
		TArray<FVector3d> Positions;
		TArray<FSoupTriangle> Triangles;
		int32 NumUVLayers = 1;
		bool bHasMaterialIDs = true;
		bool bHasGroups = true;

		/** The live part of the mesh, compacted. */
		static FMeshSoup FromMesh(const FDynamicMesh3& Mesh);
		/** Replaces Out with the soup (triangles that cannot join the surface get their own corners). */
		void BuildInto(FDynamicMesh3& Out) const;

		int32 AddVertex(const FVector3d& P) { return Positions.Add(P); }
		FVector2f GetUV(const FSoupTriangle& T, int32 Layer, int32 Corner) const { return T.UVs.IsValidIndex(Layer * 3 + Corner) ? T.UVs[Layer * 3 + Corner] : FVector2f(0, 0); }
		static void SetUV(FSoupTriangle& T, int32 Layer, int32 Corner, const FVector2f& UV);
		FVector3d Normal(const FSoupTriangle& T) const;
		/** Swaps the triangle's corners B and C with their UVs. */
		static void Flip(FSoupTriangle& T);
		/** Merges vertices closer than Tolerance (grid-hashed); triangles that collapse are dropped. */
		void Weld(double Tolerance);
	};

	/** Per-group smooth normals for the mesh's primary normal layer (made when missing). */
	void RecomputeGroupNormals(FDynamicMesh3& Mesh);
}

namespace UE::Geometry
{
	/** Splits every triangle of the soup into Segments^2 (Segments per edge), points on shared edges shared. */
	void TessellateSoup(FMeshSoup& Soup, int32 Segments);
}
