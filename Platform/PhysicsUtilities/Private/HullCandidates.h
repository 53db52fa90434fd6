// Which of many points can be corners of their convex hull, found cheaply before the hull itself.
#pragma once

#include "CoreMinimal.h"

namespace Tesku::Private::ConvexDecompTool
{
	/**
	 * The positions in Used, ascending, of the vertices that may be corners of the hull of the used
	 * vertices (each named once): a point
	 * deep inside the hull of the extremes along a few fixed directions never is. Points on or near
	 * that small hull's faces stay, and so do points that are not finite. Every index when the
	 * extremes span no volume or there are too few points to pay.
	 */
	TArray<int32> HullCandidates(const TArray<FVector3f>& Vertices, const TArray<int32>& Used);
}
