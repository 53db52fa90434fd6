// Test seams of the clocks. Moving a clock forward makes every later reading later; it never
// goes back, so waits that compare readings stay sound.
#pragma once

#include "HAL/Platform.h"

namespace UE::Testing
{
	/** Moves FPlatformTime::Seconds forward. */
	CORE_API void AdvanceMonotonicClock(double Seconds);
	/** Moves FDateTime::UtcNow and FDateTime::Now forward. */
	CORE_API void AdvanceWallClock(double Seconds);
	/** The offsets added so far (both clocks). */
	CORE_API double GetMonotonicClockOffset();
	CORE_API double GetWallClockOffset();
}
