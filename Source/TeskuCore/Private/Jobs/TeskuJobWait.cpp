#include "Jobs/TeskuJobWait.h"

#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJob.h"
#include "Misc/EngineLoop.h"

namespace
{
	/** The longest the game thread sleeps between two passes while it waits. */
	constexpr double PassSeconds = 0.01;
}

void FTeskuJobWait::Pass()
{
	if (IsInGameThread()) { FEngineLoop::TickOnce(); }
}

bool FTeskuJobWait::UntilFinalized(FTeskuJob& Job, double TimeoutSeconds)
{
	// A NaN time-out would never be reached.
	const double Timeout = FMath::IsNaN(TimeoutSeconds) ? 0.0 : TimeoutSeconds;
	const double Deadline = FPlatformTime::Seconds() + Timeout;
	const bool bOnGameThread = IsInGameThread();
	for (;;)
	{
		if (Job.bFinalized.load()) { return true; }
		const double Left = Deadline - FPlatformTime::Seconds();
		if (Left <= 0.0) { return false; }
		if (bOnGameThread)
		{
			Pass();
			// The job's finalization arrives as a game-thread task, which ends this wait at once.
			if (!Job.bFinalized.load()) { FEngineLoop::WaitForWork(FMath::Min(PassSeconds, Left)); }
		}
		else
		{
			Job.FinalizedEvent->Wait(50);
		}
	}
}
