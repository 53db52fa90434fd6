// The working form of a piece during a cut: welded positions in double precision, triangles in
// the engine's winding, and per triangle its material and whether a cut made it.
#pragma once

#include "CoreMinimal.h"

namespace UE::PlanarCut
{
	struct FCutMesh
	{
		TArray<FVector> Positions;
		TArray<FIntVector> Triangles;
		TArray<int32> MaterialIDs;
		TArray<uint8> Internal;

		void AddTriangle(const FIntVector& Corners, int32 Material, uint8 bInternal)
		{
			Triangles.Add(Corners);
			MaterialIDs.Add(Material);
			Internal.Add(bInternal);
		}
		bool IsEmpty() const { return Triangles.IsEmpty(); }
	};

	/**
	 * The part of the mesh on the side of the plane where PlaneDot <= 0, closed where the plane cut
	 * it with faces of CapMaterial marked internal. Points within Tolerance of the plane count as on it.
	 */
	FCutMesh ClipAndCap(const FCutMesh& Mesh, const FPlane& Plane, int32 CapMaterial, double Tolerance);

	/**
	 * Triangles covering the closed loops (indices into Positions) that lie in the plane: loops
	 * winding one way are outlines, the other way holes. Each triangle keeps its loop's winding.
	 */
	TArray<FIntVector> TriangulateLoops(const TArray<FVector>& Positions, const TArray<TArray<int32>>& Loops, const FVector& Normal);

	/** The mesh split into its connected parts (triangles sharing a corner), each compacted. */
	TArray<FCutMesh> SplitIslands(const FCutMesh& Mesh);
	/** The mesh with only the vertices its triangles use. */
	FCutMesh Compact(const FCutMesh& Mesh);
}
