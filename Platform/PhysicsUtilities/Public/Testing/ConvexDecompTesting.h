// Test seams of the convex decomposition: a decomposition that finds nothing, and the points its
// hulls are worked out from.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, DecomposeMeshToHulls adds no hull and answers false. */
	PHYSICSUTILITIES_API void SetConvexDecompositionYieldsNothing(bool bYieldsNothing);

	/** While off, every point of a part goes to its hull, none is ruled out beforehand. On by default. */
	PHYSICSUTILITIES_API void SetConvexHullPointFilter(bool bOn);

	/** How many points the decomposition has handed to hulls in this process, on any thread. */
	PHYSICSUTILITIES_API int64 NumPointsHandedToHulls();
}
