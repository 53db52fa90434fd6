// Test seam: the settings the last hull build was asked for.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollectionConvexUtility.h"

namespace UE::Testing
{
	struct FConvexHullRequest
	{
		double FractionAllowRemove = 0;
		double SimplificationDistanceThreshold = 0;
		double CanExceedFraction = 0;
		EConvexOverlapRemoval OverlapRemovalMethod = EConvexOverlapRemoval::None;
		double OverlapRemovalShrinkPercent = 0;
		int32 Calls = 0;
	};

	CHAOS_API FConvexHullRequest GetLastConvexHullRequest();
	CHAOS_API void ResetConvexHullRequests();
}
