// FPlatformTime: the monotonic clock. Tests may move it forward (Testing/ClockTesting.h), so
// long waits are tested without waiting.
#pragma once

#include "HAL/Platform.h"

struct CORE_API FPlatformTime
{
	/** Seconds on a monotonic clock, plus the test offset. */
	static double Seconds();
	static uint32 Cycles();
	static uint64 Cycles64();
	static double GetSecondsPerCycle() { return 1e-9; }
	static double GetSecondsPerCycle64() { return 1e-9; }
	static double ToMilliseconds(uint32 Cycles) { return Cycles * 1e-6; }
	static double ToMilliseconds64(uint64 Cycles) { return (double)Cycles * 1e-6; }
	static double ToSeconds(uint32 Cycles) { return Cycles * 1e-9; }
	static double ToSeconds64(uint64 Cycles) { return (double)Cycles * 1e-9; }
};
