// Cloud stages on the workers: a run submitted once, a lost answer looked for on the node instead
// of being sent again, the run polled to its end and its result read.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFailure.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

namespace
{
	/** How long a failed look for a run, or a failed result read, waits before the next try. */
	constexpr double LookAgainSeconds = 10.0;
	/** How long a running item that no poll can be made for waits before it is looked at again. */
	constexpr double UnpollableSeconds = 60.0;

	// An empty result means no run is known for the stage; submitting, reconciling and polling all
	// branch on that.
	FString ExecutionId(const TSharedPtr<FJsonObject>& Stage) { return Str(Obj(Stage, TEXT("ids")), TEXT("execution_id")); }

	// A rate limit's own RetryAfter replaces the usual wait in both directions: against a default
	// of 10 s, 30 waits longer and 3 waits less.
	double WaitAfter(const FTeskuBatchFailure& Failure, double Otherwise)
	{
		return Failure.Kind == ETeskuBatchFailureKind::RateLimited ? Failure.RetryAfter : Otherwise;
	}

	/** Merges a stage's results into its record; copies, so nothing stays shared with the operations. */
	void MergeOutputs(const TSharedPtr<FJsonObject>& Stage, const TSharedPtr<FJsonObject>& Outputs)
	{
		// Made before the null check, so the record has an "outputs" object even if the operation
		// returned nothing. Fields of the same name are overwritten and the others stay.
		const TSharedPtr<FJsonObject> Into = EnsureObject(Stage, TEXT("outputs"));
		if (!Outputs.IsValid()) { return; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Outputs->Values) { Into->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value)); }
	}
}

// Sends the run and moves the item from submitting to running. Lock is taken only after Submit has
// returned, so the item may have changed by then and its state is checked again. Submit returns no
// id: the operations are expected to have put it in the stage's "ids".
void FTeskuBatchEngine::DoSubmit(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	// Declared before the lock guard, so it is destroyed after the guard has let go of the lock.
	FDeferredSaves Deferred(*this);
	const TSharedPtr<FTeskuBatchStageContext> Context = MakeContext(Batch, Item, InGeneration);
	TValueOrError<void, FTeskuBatchFailure> Submitted = Operations->Submit(*Context);
	if (Submitted.HasError())
	{
		SubmitFailed(Batch, Item, Submitted.GetError());
		return;
	}

	FTeskuBatchLockScope Guard(Lock);
	// Changed while the request was out: what the operations recorded stays as recorded.
	if (Str(Item, TEXT("state")) != TEXT("submitting")) { return; }
	const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
	const FString RunId = ExecutionId(Stage);
	// Without an id DoPoll would have nothing to ask about, so a submit that succeeded but
	// recorded no run is failed here.
	if (RunId.IsEmpty())
	{
		Fail(Batch, Item, TEXT("the operation started no run"), FString(), nullptr);
		SaveBatchLater(Batch, Item);
		return;
	}
	const double Time = Now();
	Stage->SetNumberField(TEXT("submitted_at"), Time);
	Stage->SetNumberField(TEXT("next_poll_at"), Time + PollDelay(Str(Item, TEXT("stage")), 0));
	Item->SetStringField(TEXT("state"), TEXT("running"));
	SubmitCount.fetch_add(1);
	Event(Batch, Item, TEXT("submitted"), RunId);
	Touch(Batch, Item);
	SaveBatchLater(Batch, Item);
}

// Settles an item in state "uncertain", where a run may or may not have started. A known or found
// run makes it running. If none is found, the item is queued again when the stage allows it;
// otherwise it is looked for again on a schedule and finally held for the user, since sending it
// again could start a second run.
void FTeskuBatchEngine::DoReconcile(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	FDeferredSaves Deferred(*this);
	{
		// The inner block releases the lock before Reconcile is called.
		FTeskuBatchLockScope Guard(Lock);
		const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
		if (Stage.IsValid() && !ExecutionId(Stage).IsEmpty())
		{
			// Recorded before the item was saved as running (a restart came between).
			Item->SetStringField(TEXT("state"), TEXT("running"));
			// Due at once, because the run may have ended in the meantime.
			Stage->SetNumberField(TEXT("next_poll_at"), Now());
			Touch(Batch, Item);
			SaveBatchLater(Batch, Item);
			return;
		}
	}

	const TSharedPtr<FTeskuBatchStageContext> Context = MakeContext(Batch, Item, InGeneration);
	TValueOrError<FString, FTeskuBatchFailure> Found = Operations->Reconcile(*Context);

	FTeskuBatchLockScope Guard(Lock);
	const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
	// Reconcile ran outside the guards here, so the item may have left "uncertain" since; its
	// answer is then dropped.
	if (!Stage.IsValid() || Str(Item, TEXT("state")) != TEXT("uncertain")) { return; }
	const double Time = Now();
	if (Found.HasError())
	{
		const FTeskuBatchFailure& Failure = Found.GetError();
		if (Failure.Kind == ETeskuBatchFailureKind::Systemic) { Pause(Batch, Failure.Message); }
		// A look that failed says nothing about the run, so it does not add to reconcile_misses.
		// The item stays uncertain and is due again at retry_at, even when the batch was paused.
		Stage->SetNumberField(TEXT("retry_at"), Time + WaitAfter(Failure, LookAgainSeconds));
		Touch(Batch, Item);
		SaveBatchLater(Batch, Item);
		return;
	}

	ReconcileCount.fetch_add(1);
	const FString RunId = Found.GetValue();
	const FString StageName = Str(Item, TEXT("stage"));
	// An empty id is a valid answer: the look worked and found no run.
	if (!RunId.IsEmpty())
	{
		EnsureObject(Stage, TEXT("ids"))->SetStringField(TEXT("execution_id"), RunId);
		Item->SetStringField(TEXT("state"), TEXT("running"));
		Stage->SetNumberField(TEXT("next_poll_at"), Time);
		Event(Batch, Item, TEXT("reconciled"), FString::Printf(TEXT("found run %s"), *RunId));
	}
	else if (Operations->IsResubmitSafe(StageName))
	{
		Stage->SetBoolField(TEXT("run_sent"), false);
		Item->SetStringField(TEXT("state"), TEXT("queued"));
		Event(Batch, Item, TEXT("reconciled"), TEXT("no run on the node yet; sending again on the same node"));
	}
	else
	{
		const int64 Misses = Whole(Stage, TEXT("reconcile_misses")) + 1;
		Stage->SetNumberField(TEXT("reconcile_misses"), (double)Misses);
		const TArray<double>& Schedule = EngineOptions.ReconcileSchedule;
		// Misses counts from 1 and Schedule from 0. With a schedule of 10, 30 and 60 s, misses 1
		// to 3 wait those times in turn; the fourth holds the item and reports 4 looks over 100s.
		if (Misses <= Schedule.Num())
		{
			Stage->SetNumberField(TEXT("retry_at"), Time + Schedule[(int32)Misses - 1]);
			Item->SetStringField(TEXT("reason"), FString::Printf(TEXT("looking for its run on the node (%d/%d)"), (int32)Misses, Schedule.Num()));
		}
		else
		{
			double Total = 0.0;
			for (const double Seconds : Schedule) { Total += Seconds; }
			const FString Reason = FString::Printf(
				TEXT("Could not confirm whether the run started: its node showed no run after %d looks over %.0fs. Retry starts it again on a new node and may start a second, charged run if Tesku did start the first; or stop it with batch_control cancel."),
				(int32)Misses, Total);
			Item->SetStringField(TEXT("state"), TEXT("held"));
			Item->SetStringField(TEXT("reason"), Reason);
			Event(Batch, Item, TEXT("held"), Reason);
		}
	}
	Touch(Batch, Item);
	CancelIfRequeued(Batch, Item);
	SaveBatchLater(Batch, Item);
}

// Polls once and, if the run succeeded, also collects its result. Lock is taken after the poll has
// returned and is given up again around Collect, so the state is checked after both before success
// is recorded.
void FTeskuBatchEngine::DoPoll(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	FDeferredSaves Deferred(*this);
	const TSharedPtr<FTeskuBatchStageContext> Context = MakeContext(Batch, Item, InGeneration);
	const FString RunId = Context->IdString(TEXT("execution_id"));
	if (RunId.IsEmpty())
	{
		AddError(TEXT("poll"), FString::Printf(TEXT("%s is running with no execution id"), *Context->Key));
		// Left as it is, but not polled again at tick speed (each look would add an error).
		FTeskuBatchLockScope Guard(Lock);
		if (const TSharedPtr<FJsonObject> Stage = CurrentStage(Item))
		{
			Stage->SetNumberField(TEXT("next_poll_at"), Now() + UnpollableSeconds);
			ChangedInPlace(Batch, Item);
		}
		return;
	}
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Polled = Operations->Poll(*Context, RunId);

	FTeskuBatchLockScope Guard(Lock);
	TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
	if (!Stage.IsValid()) { return; }
	const FString StageName = Str(Item, TEXT("stage"));
	if (Polled.HasError())
	{
		const FTeskuBatchFailure& Failure = Polled.GetError();
		if (Failure.Kind == ETeskuBatchFailureKind::Systemic) { Pause(Batch, Failure.Message); }
		// The poll count is left alone, so a failed poll does not move the item along its delay
		// sequence. The state stays as it is, and last_error keeps the reason.
		const double Delay = WaitAfter(Failure, PollDelay(StageName, (int32)Whole(Stage, TEXT("polls"))));
		Stage->SetNumberField(TEXT("next_poll_at"), Now() + Delay);
		Stage->SetStringField(TEXT("last_error"), Failure.Message);
		ChangedInPlace(Batch, Item);
		SaveBatchLater(Batch, Item);
		return;
	}
	if (Str(Item, TEXT("state")) != TEXT("running")) { return; }

	const FTeskuBatchRunState& Run = Polled.GetValue();
	PollCount.fetch_add(1);
	const int32 Polls = (int32)Whole(Stage, TEXT("polls")) + 1;
	Stage->SetNumberField(TEXT("polls"), Polls);
	Stage->SetStringField(TEXT("cloud_status"), Run.Status);
	ChangedInPlace(Batch, Item);
	if (!Run.IsTerminal())
	{
		// Routine polls write nothing: a restart polls every running item at once anyway.
		Stage->SetNumberField(TEXT("next_poll_at"), Now() + PollDelay(StageName, Polls));
		return;
	}
	Stage->SetNumberField(TEXT("finished_at"), Now());

	if (!Run.Succeeded())
	{
		// A requested cancel decides how the ending is recorded: the item finishes as stopped
		// instead of failed. Otherwise the run's message is the reason, or its status when there
		// is no message.
		if (Bool(Item, TEXT("cancel_requested"))) { Finish(Batch, Item, TEXT("stopped"), FString::Printf(TEXT("cancelled locally; the run ended %s"), *Run.Status)); }
		else { Fail(Batch, Item, Run.Message.IsEmpty() ? Run.Status : Run.Message, Run.Code, nullptr); }
		SaveBatchLater(Batch, Item);
		return;
	}

	// Declared outside the unlocked block so that the result outlives it; it starts as a null
	// object until Collect assigns it.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Collected = MakeValue(TSharedPtr<FJsonObject>());
	{
		// Collect can take a while, and other threads need the lock meanwhile. What was read under
		// it before this point may be out of date afterwards.
		FTeskuBatchUnlockScope Unlocked(Lock);
		Collected = Operations->Collect(*Context);
	}
	// Fetched again because the item may have moved to another stage or state during Collect; the
	// result is then not written into the wrong record.
	Stage = CurrentStage(Item);
	if (!Stage.IsValid() || Str(Item, TEXT("state")) != TEXT("running")) { return; }
	if (Collected.HasError())
	{
		const FTeskuBatchFailure& Failure = Collected.GetError();
		// Only a permanent failure fails the item. After any other it stays running, so the next
		// poll finds the ended run again and repeats Collect, by default 10 s later.
		if (Failure.Kind == ETeskuBatchFailureKind::Permanent)
		{
			Fail(Batch, Item, FString::Printf(TEXT("the run succeeded but its result could not be read: %s"), *Failure.Message), FString(), nullptr);
		}
		else
		{
			Stage->SetNumberField(TEXT("next_poll_at"), Now() + WaitAfter(Failure, LookAgainSeconds));
			Stage->SetStringField(TEXT("last_error"), Failure.Message);
			ChangedInPlace(Batch, Item);
		}
		SaveBatchLater(Batch, Item);
		return;
	}

	CollectCount.fetch_add(1);
	// Outputs and status are recorded before the branches below, so a cancelled item keeps the
	// result of its finished run too.
	MergeOutputs(Stage, Collected.GetValue());
	Stage->SetStringField(TEXT("status"), TEXT("succeeded"));
	// The order matters: a cancel wins over a review, and a stage listed for review waits there
	// instead of advancing.
	if (Bool(Item, TEXT("cancel_requested")))
	{
		Finish(Batch, Item, TEXT("stopped"), TEXT("cancelled locally; the run succeeded in Tesku and is recorded"));
	}
	else if (ContainsName(Strings(Item, TEXT("review")), StageName))
	{
		Item->SetStringField(TEXT("state"), TEXT("awaiting_review"));
		Item->SetStringField(TEXT("reason"), FString::Printf(TEXT("%s is ready for review"), *StageName));
		Event(Batch, Item, TEXT("awaiting_review"), StageName);
		Touch(Batch, Item);
	}
	else
	{
		Advance(Batch, Item);
	}
	SaveBatchLater(Batch, Item);
}
