/*
 * Runs a piece of work and hands back its result or error, keeping it off the game thread where it
 * can. A call from another thread runs it in place; a call from the game thread starts a job and
 * blocks until that job is finalized. When the job cannot start, the work runs on the caller after
 * all.
 */
#include "Jobs/TeskuWorkerRun.h"

#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"

void FTeskuWorkerRun::WaitOrCancelOnExit(FTeskuJob& Job)
{
	bool bCancelled = false;
	while (!FTeskuJobWait::UntilFinalized(Job, ExitCheckSeconds))
	{
		// Cancelling only asks: the loop goes on until the job is finalized, and bCancelled keeps
		// it to one request.
		if (!bCancelled && IsEngineExitRequested())
		{
			bCancelled = true;
			(void)FTeskuJobManager::Get().Cancel(Job.Id);
		}
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuWorkerRun::RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work)
{
	auto RunHere = [&Kind, &Work]()
	{
		FTeskuJobContext Context(MakeShared<FTeskuJob>(Kind, nullptr, NAME_None, FString()));
		return Work(Context);
	};
	if (!IsInGameThread()) { return RunHere(); }
	// The job gets a copy: should its thread not start, the work never ran and runs here.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(Kind, nullptr, NAME_None, FString(), InitialMessage, Work);
	if (Started.HasError()) { return RunHere(); }
	const TSharedRef<FTeskuJob> Job = Started.StealValue();
	WaitOrCancelOnExit(*Job);
	switch (Job->GetStatus())
	{
	case ETeskuJobStatus::Succeeded:
		return MakeValue(Job->GetResult());
	case ETeskuJobStatus::Cancelled:
		return MakeError(FTeskuError::Cancelled());
	default:
		break;
	}
	if (Job->GetError().Code == TEXT("no_thread")) { return RunHere(); }
	return MakeError(Job->GetError());
}
