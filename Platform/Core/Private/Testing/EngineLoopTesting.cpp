/*
 * Drives the engine loop from a test, tick by tick with a short pause between ticks, until a
 * steady-clock deadline or a condition ends the wait.
 */
#include "Testing/EngineLoopTesting.h"

#include "Testing/DeadlineTesting.h"

#include <chrono>
#include "CoreGlobals.h"
#include "Misc/EngineLoop.h"

namespace UE::Testing
{
	namespace
	{
		using FClock = std::chrono::steady_clock;

		/** Ends early when work arrives, as the programs' loop does. */
		void ShortPause()
		{
			FEngineLoop::WaitForWork(0.001);
		}
	}

	void PumpOnce()
	{
		FEngineLoop::TickOnce();
	}

	// Ticks at least once, even for zero seconds.
	void PumpFor(double Seconds)
	{
		const FClock::time_point Deadline = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Seconds));
		do
		{
			PumpOnce();
			ShortPause();
		} while (FClock::now() < Deadline);
	}

	// The condition is tested before the deadline, so a zero timeout still succeeds when it
	// already holds.
	bool PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds)
	{
		const FClock::time_point Deadline = FClock::now()
			+ std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(TimeoutSeconds * DeadlineScale()));
		while (!Condition())
		{
			if (FClock::now() >= Deadline) { return false; }
			PumpOnce();
			if (Condition()) { return true; }
			ShortPause();
		}
		return true;
	}
}
