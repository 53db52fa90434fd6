// FPrimitiveBuilder: gathers a shape as vertices, UV and normal elements and triangles, then
// appends it to a dynamic mesh. Triangles are turned to agree with their corner normals, so every
// shape faces out whatever order its generator walked in.
#pragma once

#include "CoreMinimal.h"
#include "DynamicMesh/DynamicMesh3.h"

namespace UE::Geometry
{
	class FPrimitiveBuilder
	{
	public:
		int32 AddVertex(const FVector3d& Position) { return Positions.Add(Position); }
		int32 AddUV(const FVector2f& UV) { return UVs.Add(UV); }
		int32 AddNormal(const FVector3f& Normal) { return Normals.Add(Normal.GetSafeNormal()); }
		/** Skips triangles whose corners repeat a vertex (poles, apexes). */
		void AddTriangle(const FIndex3i& V, const FIndex3i& UV, const FIndex3i& N, int32 Group);
		void AddQuad(const FIndex3i& V1, const FIndex3i& UV1, const FIndex3i& N1, const FIndex3i& V2, const FIndex3i& UV2, const FIndex3i& N2, int32 Group)
		{
			AddTriangle(V1, UV1, N1, Group);
			AddTriangle(V2, UV2, N2, Group);
		}

		/**
		 * A grid of rows x columns points (Position and Normal per point, UV over 0..1), closed
		 * around in columns when bWrap. Rows whose points all coincide (poles) share one vertex.
		 * SharedFirstRow gives row 0 existing vertices; the answer is every point's vertex id.
		 */
		TArray<int32> AddGrid(int32 Rows, int32 Columns, bool bWrap, TFunctionRef<void(int32 Row, int32 Column, FVector3d& Position, FVector3d& Normal)> Point,
			int32 Group, const FBox2f& UVRect, bool bWrapRows = false, const TArray<int32>& SharedFirstRow = TArray<int32>());
		/** A flat polygon (ear-clipped) facing Normal, UVs its box scaled into 0..1; its vertices given or made. */
		void AddCap(const TArray<FVector3d>& Points, const TArray<int32>& Vertices, const FVector3d& Normal, int32 Group);

		int32 NumTriangles() const { return Triangles.Num(); }
		int32 NumGroups() const { return MaxGroup + 1; }

		/**
		 * Appends everything through the transform. Groups: one per generator group, one for all,
		 * or one per triangle pair; new groups follow the mesh's. Material id 0 where ids are on.
		 */
		void AppendTo(FDynamicMesh3& Mesh, const FTransform& Transform, bool bFlip, int32 GroupMode) const;

	private:
		struct FTriangle
		{
			FIndex3i V;
			FIndex3i UV;
			FIndex3i N;
			int32 Group = 0;
		};
		TArray<FVector3d> Positions;
		TArray<FVector2f> UVs;
		TArray<FVector3f> Normals;
		TArray<FTriangle> Triangles;
		int32 MaxGroup = 0;
	};

	/** A normal carried through a transform (inverse scale, then rotation), unit length. */
	FVector3d TransformNormal(const FTransform& Transform, const FVector3d& Normal);

	/** Ear-clipping of a simple polygon in the plane: triangles as index triples into the points, counter-clockwise. */
	TArray<FIndex3i> TriangulateSimplePolygon(const TArray<FVector2d>& Polygon);
}
