// For tests: the time a pass of the loop spends writing ended static mesh builds in.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** 0 writes one ended build a pass; below 0 gives the default back. */
	ENGINE_API void SetStaticMeshApplyBudget(double Seconds);
}
