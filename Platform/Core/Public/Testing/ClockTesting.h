// Test seams of the clocks. Moving a clock forward makes every later reading later; it never
// goes back, so waits that compare readings stay sound.
#pragma once

#include "HAL/Platform.h"
#include "Misc/Optional.h"

namespace UE::Testing
{
	/** Moves FPlatformTime::Seconds forward. */
	CORE_API void AdvanceMonotonicClock(double Seconds);
	/** Moves FDateTime::UtcNow and FDateTime::Now forward. */
	CORE_API void AdvanceWallClock(double Seconds);
	/** The offsets added so far (both clocks). */
	CORE_API double GetMonotonicClockOffset();
	CORE_API double GetWallClockOffset();
	/** While on, FPlatformProcess::Sleep takes no real time on any thread: it moves
	 *  FPlatformTime::Seconds forward by the time asked for, so a wait paced by sleeps runs on the
	 *  clock alone, however loaded the machine is. */
	CORE_API void SetSleepsMoveMonotonicClock(bool bOn);
	/** While set, FDateTime::Now is UtcNow plus these seconds instead of the zone's offset. */
	CORE_API void SetLocalTimeOffset(TOptional<double> Seconds);
}
