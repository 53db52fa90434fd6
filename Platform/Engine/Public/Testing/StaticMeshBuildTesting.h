// For tests: the time a pass of the loop spends writing ended static mesh builds in, and builds on
// workers held at their start so that a test surely meets them running.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** 0 writes one ended build a pass; below 0 gives the default back. */
	ENGINE_API void SetStaticMeshApplyBudget(double Seconds);
	/** While set, a build on a worker waits at its start (five seconds at most) until it is stopped or this is cleared. */
	ENGINE_API void SetStaticMeshBuildsHeld(bool bHeld);
	/** How many builds on workers ended stopped, since the process began. */
	ENGINE_API int32 GetStoppedStaticMeshBuilds();
}
