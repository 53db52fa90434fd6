// The one place that talks to qhull; its C headers define macros that no other file should see.
#pragma once

#include "CoreMinimal.h"

namespace UE::Geometry
{
	/** The ids of the points that lie on their convex hull, sorted; empty when they span no volume. */
	TArray<int32> QhullVertexIds(const TArray<FVector>& Points);
}
