/*
 * Waits for jobs to end, mostly on behalf of game-thread code that needs the outcome before it
 * goes on. A job is finalized by a game-thread task, so a waiting game thread keeps running engine
 * ticks; blocking would hold up the very task it waits for. Other threads wait on the job's event
 * instead. RunAndWait builds on this and runs the work in place when no job can carry it.
 */
#include "Jobs/TeskuJobWait.h"

#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/EngineLoop.h"

namespace
{
	/** The longest the game thread sleeps between two passes while it waits. */
	constexpr double PassSeconds = 0.01;
	/** How often a waiting game thread looks whether the editor is closing. */
	constexpr double ExitCheckSeconds = 0.25;
	/** Game thread only. */
	int32 GPassDepth = 0;
}

// A tick can run code that waits in turn, so passes may nest; the depth counts how many are open.
void FTeskuJobWait::Pass()
{
	if (!IsInGameThread()) { return; }
	++GPassDepth;
	FEngineLoop::TickOnce();
	--GPassDepth;
}

int32 FTeskuJobWait::PassDepth()
{
	return GPassDepth;
}

bool FTeskuJobWait::UntilFinalized(FTeskuJob& Job, double TimeoutSeconds)
{
	// A NaN time-out would never be reached.
	const double Timeout = FMath::IsNaN(TimeoutSeconds) ? 0.0 : TimeoutSeconds;
	const double Deadline = FPlatformTime::Seconds() + Timeout;
	const bool bOnGameThread = IsInGameThread();
	for (;;)
	{
		// Tested before the deadline, so a zero time-out still reports a job that is already
		// finalized.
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
			// Short waits bring the loop back to the deadline, which may be overrun by about 50
			// ms.
			Job.FinalizedEvent->Wait(50);
		}
	}
}

TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> FTeskuJobWait::StartAndWait(const FString& Kind, const TSharedPtr<FJsonObject>& Params,
	const FString& InitialMessage, FTeskuJobManager::FWork Work)
{
	return StartThenWait(Kind, Params, InitialMessage, MoveTemp(Work), [] {});
}

// An error means the job never started, and WhileItRuns was not called. A returned job may still
// have failed or been cancelled, so check its status.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> FTeskuJobWait::StartThenWait(const FString& Kind, const TSharedPtr<FJsonObject>& Params,
	const FString& InitialMessage, FTeskuJobManager::FWork Work, TFunctionRef<void()> WhileItRuns)
{
	check(IsInGameThread());
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started =
		FTeskuJobManager::Get().Start(Kind, Params, NAME_None, FString(), InitialMessage, MoveTemp(Work));
	if (Started.HasError()) { return Started; }
	const TSharedRef<FTeskuJob> Job = Started.StealValue();
	WhileItRuns();
	UntilEnded(*Job);
	return MakeValue(Job);
}

void FTeskuJobWait::UntilEnded(FTeskuJob& Job)
{
	check(IsInGameThread());
	// Has no time limit. When the editor closes it asks for a cancel but keeps waiting, since the
	// job is finalized only after its work answers.
	while (!UntilFinalized(Job, ExitCheckSeconds))
	{
		if (IsEngineExitRequested()) { (void)FTeskuJobManager::Get().Cancel(Job.Id); }
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuJobWait::RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work)
{
	return RunAndWait(Kind, InitialMessage, MoveTemp(Work), [] {});
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuJobWait::RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work,
	TFunctionRef<void()> WhileItRuns)
{
	bool bRan = false;
	auto RunOnce = [&bRan, &WhileItRuns]()
	{
		// StartThenWait may already have called it for a job that then got no thread; RunHere must
		// not call it again.
		if (bRan) { return; }
		bRan = true;
		WhileItRuns();
	};
	auto RunHere = [&Kind, &Work, &RunOnce]()
	{
		RunOnce();
		// This job is not in the manager's table; it only gives the work something to report to.
		FTeskuJobContext Context(MakeShared<FTeskuJob>(Kind, nullptr, NAME_None, FString()));
		return Work(Context);
	};
	if (!IsInGameThread()) { return RunHere(); }
	// The job gets a copy: should it not start, or get no thread, the work never ran and runs here.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Ended = StartThenWait(Kind, nullptr, InitialMessage, Work, RunOnce);
	if (Ended.HasError()) { return RunHere(); }
	const TSharedRef<FTeskuJob> Job = Ended.StealValue();
	switch (Job->GetStatus())
	{
	case ETeskuJobStatus::Succeeded:
		return MakeValue(Job->GetResult());
	case ETeskuJobStatus::Cancelled:
		return MakeError(FTeskuError::Cancelled());
	default:
		break;
	}
	// Start sets this code when thread creation fails, so the work has not run and running it here
	// doesn't repeat it. Other failures are passed on.
	if (Job->GetError().Code == TEXT("no_thread")) { return RunHere(); }
	return MakeError(Job->GetError());
}
