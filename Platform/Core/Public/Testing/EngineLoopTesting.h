// Drives the engine loop from a test, on the test's (game) thread. Deadlines are real time, so
// moving the clock's test seam does not cut them short.
#pragma once

#include "HAL/Platform.h"
#include "Templates/Function.h"

namespace UE::Testing
{
	/** One pass of the engine loop. */
	CORE_API void PumpOnce();
	/** Passes, with a short wait for work between them, for about Seconds of real time. */
	CORE_API void PumpFor(double Seconds);
	/** Passes until Condition holds (checked before the first pass and after each one) or the
	 *  time-out passes; answers the condition's last value. */
	CORE_API bool PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds);
	/** Forgets an exit request, so the next test can run the loop again. */
	CORE_API void ClearEngineExitRequest();
}
