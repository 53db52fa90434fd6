#include "Jobs/TeskuJobWait.h"

#include "Async/TaskGraphInterfaces.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJob.h"

bool FTeskuJobWait::UntilFinalized(FTeskuJob& Job, double TimeoutSeconds)
{
	// A NaN time-out would never be reached.
	const double Timeout = FMath::IsNaN(TimeoutSeconds) ? 0.0 : TimeoutSeconds;
	const double Deadline = FPlatformTime::Seconds() + Timeout;
	const bool bOnGameThread = IsInGameThread();
	for (;;)
	{
		if (Job.bFinalized.load()) { return true; }
		if (FPlatformTime::Seconds() >= Deadline) { return false; }
		if (bOnGameThread)
		{
			FTSTicker::GetCoreTicker().Tick(0.01f);
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			FPlatformProcess::Sleep(0.01f);
		}
		else
		{
			Job.FinalizedEvent->Wait(50);
		}
	}
}
