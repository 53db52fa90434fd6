// The stand-in's one UV chart engine, shared by the static-mesh UV generator and the Geometry Script
// UV functions: charts laid flat without folds (a projection, or a disk laid onto a circle), split
// where they would overlap themselves, and packed with a gutter into the unit square.
#pragma once

#include "CoreMinimal.h"
#include "IndexTypes.h"

namespace UE::Geometry
{
	/**
	 * One chart: corners in 3D and triangles over them (local indices), and once laid out one UV per
	 * corner. A triangle counts as the right way round when its UV corners run counter-clockwise.
	 */
	struct FUVLayoutChart
	{
		TArray<FVector3d> Points;
		TArray<FIndex3i> Triangles;
		TArray<FVector2d> UVs;
		/** What the caller's corners and triangles were, so results can be written back. */
		TArray<int32> SourcePoints;
		TArray<int32> SourceTriangles;
	};

	namespace UVLayout
	{
		/**
		 * Lays the chart flat at its surface's scale, every triangle counter-clockwise: projected onto
		 * the plane of its mean normal when every face is within ConeDegrees of it, else laid onto a
		 * circle when it is a disk. False, UVs undefined, when neither gives a layout without folds
		 * or overlap.
		 */
		GEOMETRYCORE_API bool FlattenChart(FUVLayoutChart& Chart, double ConeDegrees = 60.0);

		/** Projects onto the plane whose normal is Axis, turned so that faces facing Axis run counter-clockwise. */
		GEOMETRYCORE_API void ProjectChart(FUVLayoutChart& Chart, const FVector3d& Axis);

		/** True when triangles of one chart that are not neighbours across an edge cover the same UV area, or a triangle folds back. */
		GEOMETRYCORE_API bool ChartOverlapsItself(const FUVLayoutChart& Chart);

		/** Splits each chart whose UVs overlap themselves into connected parts that do not (a lone triangle never does). */
		GEOMETRYCORE_API void SplitOverlappingCharts(TArray<FUVLayoutChart>& Charts);

		/**
		 * Charts of a triangle mesh grown over shared edges while face normals stay within ConeDegrees
		 * of the chart's first face, each projected along that face's normal and split where it
		 * overlaps itself. Triangles index Points; degenerate triangles join a neighbour's chart.
		 */
		GEOMETRYCORE_API TArray<FUVLayoutChart> BuildProjectedCharts(const TArray<FVector3d>& Points, const TArray<FIndex3i>& Triangles, double ConeDegrees);

		/**
		 * Moves the charts' UVs into the unit square with one common scale (each chart keeps its shape;
		 * with bRotate it is first turned to its narrowest box), GutterTexels texels of Resolution
		 * apart and from the border; the gutter shrinks when the charts would not fit otherwise.
		 * False when there is nothing with extent to pack.
		 */
		GEOMETRYCORE_API bool PackCharts(TArray<FUVLayoutChart>& Charts, double Resolution, double GutterTexels, bool bRotate);

		/** The chart made of some of another's triangles, with their corners, UVs and sources (a corner without a source is its own). */
		GEOMETRYCORE_API FUVLayoutChart SubChart(const FUVLayoutChart& Chart, const TArray<int32>& Triangles);

		/** For each triangle, the triangles that share one of its edges. */
		GEOMETRYCORE_API TArray<TArray<int32>> EdgeNeighbours(const TArray<FIndex3i>& Triangles);

		/** The signed area of a UV triangle: positive when its corners run counter-clockwise. */
		inline double SignedArea(const FVector2d& A, const FVector2d& B, const FVector2d& C)
		{
			return ((B.X - A.X) * (C.Y - A.Y) - (C.X - A.X) * (B.Y - A.Y)) / 2.0;
		}
	}
}
