// Test seam of the convex decomposition: a decomposition that finds nothing.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, DecomposeMeshToHulls adds no hull and answers false. */
	PHYSICSUTILITIES_API void SetConvexDecompositionYieldsNothing(bool bYieldsNothing);
}
