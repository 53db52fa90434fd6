// Giving up on jobs: abandoning a busy key, and detaching everything at shut-down.
#include "Jobs/TeskuJobManager.h"

#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "TeskuLog.h"

bool FTeskuJobManager::Orphan(FTeskuJob& Job)
{
	return Job.Detach();
}

int32 FTeskuJobManager::Abandon(FName BusyKey)
{
	// Every caller names a real key; None would otherwise reach every job that has no key.
	if (BusyKey.IsNone())
	{
		return 0;
	}
	int32 Count = 0;
	for (const TSharedRef<FTeskuJob>& Job : List(false))
	{
		if (Job->BusyKey == BusyKey && Orphan(*Job))
		{
			++Count;
		}
	}
	if (Count > 0)
	{
		UE_LOG(LogTesku, Log, TEXT("Abandoned %d job(s) holding %s"), Count, *BusyKey.ToString());
		NotifyChanged();
	}
	return Count;
}

void FTeskuJobManager::DetachAll()
{
	TArray<TSharedRef<FTeskuJob>> Detached;
	for (const TSharedRef<FTeskuJob>& Job : List(false))
	{
		if (!Job->bFinalized.load())
		{
			Orphan(*Job);
			Detached.Add(Job);
		}
	}

	// Every job was told at once above; they all share one wait, not one each.
	const bool bOnGameThread = IsInGameThread();
	const double Deadline = FPlatformTime::Seconds() + DetachWaitSeconds;
	for (const TSharedRef<FTeskuJob>& Job : Detached)
	{
		while (!Job->bFinalized.load())
		{
			const double Left = Deadline - FPlatformTime::Seconds();
			if (Left <= 0.0)
			{
				UE_LOG(LogTesku, Warning, TEXT("Job %s (%s) did not finish within %.0f s of shutdown; left detached"), *Job->Id, *Job->Kind,
					DetachWaitSeconds);
				break;
			}
			if (bOnGameThread)
			{
				// The job's finalization is queued here; it must run for the job to count as done.
				FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
				Job->FinalizedEvent->Wait(10);
			}
			else
			{
				Job->FinalizedEvent->Wait(FMath::Max<uint32>(1, (uint32)(Left * 1000.0)));
			}
		}
	}
}
