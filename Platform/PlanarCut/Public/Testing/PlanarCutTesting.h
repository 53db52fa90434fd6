// Test seam: the settings of the last cut, including those the cut only records.
#pragma once

#include "CoreMinimal.h"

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
}
