// Test seam: the settings of the last cut, including those the cut only records.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"

namespace UE::Testing
{
	struct FPlanarCutRequest
	{
		double Grout = 0;
		double CollisionSampleSpacing = 0;
		int32 RandomSeed = 0;
		bool bTransformCells = false;
		bool bIncludeOutsideCellInOutput = false;
		bool bSetDefaultInternalMaterialsFromCollection = false;
		bool bProgress = false;
		FVector CellsOrigin = FVector::ZeroVector;
		bool bSplitIslands = false;
		int32 Calls = 0;
	};

	PLANARCUT_API FPlanarCutRequest GetLastPlanarCutRequest();
	PLANARCUT_API void ResetPlanarCutRequests();

	/** How the cut faces' ear clipping finds the reflex corners that may lie inside an ear. */
	enum class ECapCornerSearch : uint8
	{
		/** A tree of boxes over runs of the outline's reflex corners (what cuts use). */
		Tree,
		/** A uniform grid over the reflex corners, each ear opening the cells its box covers. */
		Grid,
		/** Every reflex corner for every ear. */
		Every,
	};
	/** Every later cut's faces are triangulated with this search; the answers are meant to be the same. */
	PLANARCUT_API void SetCapCornerSearch(ECapCornerSearch Search);
	/** The triangles that close a cut: closed loops of indices into Positions, lying in the plane of Normal. */
	PLANARCUT_API TArray<FIntVector> TriangulateCapLoops(const TArray<FVector>& Positions, const TArray<TArray<int32>>& Loops, const FVector& Normal);
	/** A closed latitude-longitude sphere in the engine's winding, one bone: two fans of Columns and the quads' halves between. */
	PLANARCUT_API FGeometryCollection LatitudeLongitudeSphere(double Radius, int32 Rings, int32 Columns);
}
