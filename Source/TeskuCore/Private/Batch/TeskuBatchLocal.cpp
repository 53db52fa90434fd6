// Local stages: the slow part on a worker, then the editor part on the game thread, one step at a
// time in the whole engine; and what their failures do to the item.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFailure.h"
#include "Batch/TeskuBatchPayload.h"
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
	const TCHAR* const NotStarted = TEXT("stopping; the local step was not started");
}

// Prefetches on the calling thread, then queues the editor part. Each way out either calls
// FreeLocalSlot or leaves that to the queued pair, whose two functions both end in it; a new exit
// must do the same, or the item's slot is not given back.
void FTeskuBatchEngine::DoLocal(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	const TSharedPtr<FTeskuBatchStageContext> Context = MakeContext(Batch, Item, InGeneration);
	TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> Prefetched = Operations->PrefetchLocal(*Context);
	if (Prefetched.HasError())
	{
		LocalFailed(Batch, Item, Prefetched.GetError());
		FreeLocalSlot(Batch, Item, InGeneration);
		return;
	}

	const TSharedPtr<FTeskuBatchPayload> Payload = Prefetched.GetValue();
	// The shared pointers keep the records alive while the step waits, but the engine is captured
	// as a plain pointer and has to outlive the queued functions.
	TFunction<void()> Abandon = [this, Batch, Item, InGeneration]()
	{
		LocalFailed(Batch, Item, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Stopped, NotStarted));
		FreeLocalSlot(Batch, Item, InGeneration);
	};
	// The stop check and the add below share one hold, so no other holder of LocalLock can come
	// between them.
	FScopeLock Guard(&LocalLock);
	// Checked again on the game thread: a stop between the two abandons the step instead of running it.
	if (IsStoppingFor(InGeneration))
	{
		// Let go first because Abandon takes the engine lock in LocalFailed; the two locks are not
		// nested here.
		Guard.Unlock();
		Abandon();
		return;
	}
	// The pair's key runs the step and its value gives it up. Abandon is moved from here on and
	// must not be called after this.
	LocalQueue.Add(TPair<TFunction<void()>, TFunction<void()>>(
		[this, Batch, Item, InGeneration, Context, Payload]() { FinishLocal(Batch, Item, InGeneration, Context, Payload); }, MoveTemp(Abandon)));
	// Counted while LocalLock is still held, so the queue and its count change together for other
	// holders of that lock.
	PendingLocalCount.fetch_add(1);
}

void FTeskuBatchEngine::FinishLocal(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration,
	const TSharedPtr<FTeskuBatchStageContext>& Context, const TSharedPtr<FTeskuBatchPayload>& Payload)
{
	if (IsStoppingFor(InGeneration))
	{
		LocalFailed(Batch, Item, FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Stopped, NotStarted));
		FreeLocalSlot(Batch, Item, InGeneration);
		return;
	}
	// Runs before this method takes the engine lock, so slow editor work does not keep the lock's
	// other users waiting.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Ran = Operations->RunLocal(*Context, Payload);
	if (Ran.HasError())
	{
		LocalFailed(Batch, Item, Ran.GetError());
		FreeLocalSlot(Batch, Item, InGeneration);
		return;
	}
	{
		// Written once the lock is let go, before the slot is freed for the item's next step.
		FDeferredSaves Deferred(*this);
		// Declared after Deferred and therefore destroyed before it, which is what puts the saves
		// after the unlock.
		FTeskuBatchLockScope Guard(Lock);
		// The item may have changed while RunLocal worked. If it is no longer local_running, the
		// results are dropped and only the slot is freed.
		const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
		if (Str(Item, TEXT("state")) == TEXT("local_running") && Stage.IsValid())
		{
			LocalRunCount.fetch_add(1);
			const TSharedPtr<FJsonObject> Outputs = EnsureObject(Stage, TEXT("outputs"));
			if (const TSharedPtr<FJsonObject>& Results = Ran.GetValue())
			{
				// Merged field by field: outputs of other names stay and one of the same name is
				// replaced. The deep copy keeps the record from sharing values with the
				// operation's result.
				for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Results->Values) { Outputs->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value)); }
			}
			Stage->SetStringField(TEXT("status"), TEXT("succeeded"));
			Stage->SetNumberField(TEXT("finished_at"), Now());
			// A cancel asked for during the step takes effect here: the stage keeps its outputs
			// and its success, but the item ends instead of advancing.
			if (Bool(Item, TEXT("cancel_requested")))
			{
				Finish(Batch, Item, TEXT("cancelled"), FString::Printf(TEXT("cancelled on request after %s finished"), *Str(Item, TEXT("stage"))));
			}
			else
			{
				Advance(Batch, Item);
			}
			SaveBatchLater(Batch, Item);
		}
	}
	FreeLocalSlot(Batch, Item, InGeneration);
}

// Moves the item to the state its failure calls for, under the engine lock. It does not free the
// slot; each caller does that right after.
void FTeskuBatchEngine::LocalFailed(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FTeskuBatchFailure& Failure)
{
	FDeferredSaves Deferred(*this);
	FTeskuBatchLockScope Guard(Lock);
	switch (Failure.Kind)
	{
	case ETeskuBatchFailureKind::Stopped:
		// In memory only: the store keeps the item as it was, and a restart queues it again.
		Item->SetStringField(TEXT("state"), TEXT("local_queued"));
		Item->SetStringField(TEXT("reason"), TEXT("interrupted by a stop before the editor ran it; goes on after the restart"));
		return;
	case ETeskuBatchFailureKind::Held:
		Item->SetStringField(TEXT("state"), TEXT("held"));
		Item->SetStringField(TEXT("reason"), Failure.Message);
		Event(Batch, Item, TEXT("held"), Failure.Message);
		Touch(Batch, Item);
		break;
	case ETeskuBatchFailureKind::RateLimited:
		Item->SetStringField(TEXT("state"), TEXT("local_queued"));
		// A RetryAfter of 30 at clock time 1000 gives a retry_at of 1030.
		if (const TSharedPtr<FJsonObject> Stage = CurrentStage(Item)) { Stage->SetNumberField(TEXT("retry_at"), Now() + Failure.RetryAfter); }
		Touch(Batch, Item);
		// Has to follow the state change, since it acts only on an item that is already queued.
		CancelIfRequeued(Batch, Item);
		break;
	// Systemic, permanent and transient failures all end the item here, so a local step is not
	// retried for a transient one. Fail goes through Finish, which also blocks queued dependants.
	default:
		Fail(Batch, Item, FString::Printf(TEXT("%s failed: %s"), *Str(Item, TEXT("stage")), *Failure.Message), Failure.Code, nullptr);
		break;
	}
	SaveBatchLater(Batch, Item);
}

// Copies both ids under the lock, then reports the task as done after letting it go.
void FTeskuBatchEngine::FreeLocalSlot(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	TTuple<FString, FString> Key;
	{
		FTeskuBatchLockScope Guard(Lock);
		Key = MakeTuple(Str(Batch, TEXT("id")), Str(Item, TEXT("id")));
	}
	TaskDone(Key, InGeneration, true);
}
