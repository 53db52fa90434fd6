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

	/** The two axes a plane of that normal is drawn on (its largest axis dropped), turned so that
	 *  a loop counter-clockwise about the normal stays counter-clockwise on them. */
	struct FPlaneAxes
	{
		explicit FPlaneAxes(const FVector3d& Normal);
		FVector2d operator()(const FVector3d& P) const { return bSwap ? FVector2d(P[V], P[U]) : FVector2d(P[U], P[V]); }

		int32 U = 0;
		int32 V = 1;
		bool bSwap = false;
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
		/** Gives Out's corners the UVs that Source (whose corners lie at SourceCorners) has at the
		 *  points, which lie in its plane; Out's earlier UVs go. */
		void CarryUVs(const FSoupTriangle& Source, const FVector3d (&SourceCorners)[3], const FVector3d (&Points)[3], FSoupTriangle& Out) const;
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
