// Test seam of the level-instance subsystem: make its check refuse with a reason.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While set (not empty), every CanCreateLevelInstanceFrom refuses with this reason. */
	ENGINE_API void SetLevelInstanceRefusal(const FString& Reason);
}
