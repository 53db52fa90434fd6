/*
 * Reads the steady clock in nanoseconds, adds an offset that callers can move forward, and derives
 * seconds and cycle counts from the sum.
 */
#include "HAL/PlatformTime.h"

#include <atomic>
#include <chrono>
#include "Testing/ClockTesting.h"

namespace
{
	std::atomic<int64> GMonotonicOffsetNanos{0};
	std::atomic<int64> GWallOffsetNanos{0};

	int64 MonotonicNanos()
	{
		return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()
			+ GMonotonicOffsetNanos.load(std::memory_order_relaxed);
	}
}

double FPlatformTime::Seconds() { return (double)MonotonicNanos() * 1e-9; }
// Keeps the low 32 bits, so the value wraps about every 4.29 seconds.
uint32 FPlatformTime::Cycles() { return (uint32)MonotonicNanos(); }
uint64 FPlatformTime::Cycles64() { return (uint64)MonotonicNanos(); }

namespace UE::Testing
{
	void AdvanceMonotonicClock(double Seconds)
	{
		// Zero, negative and NaN steps fail this test, so the offset cannot move backwards.
		if (Seconds > 0) { GMonotonicOffsetNanos.fetch_add((int64)(Seconds * 1e9)); }
	}

	void AdvanceWallClock(double Seconds)
	{
		if (Seconds > 0) { GWallOffsetNanos.fetch_add((int64)(Seconds * 1e9)); }
	}

	double GetMonotonicClockOffset() { return (double)GMonotonicOffsetNanos.load() * 1e-9; }
	double GetWallClockOffset() { return (double)GWallOffsetNanos.load() * 1e-9; }
}
