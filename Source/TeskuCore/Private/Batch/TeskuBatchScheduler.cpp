// The engine's machinery: the scheduler thread and its tick, tasks handed to the workers and noted
// when done, the game-thread queue of local steps, stopping, and draining the workers of earlier runs.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchEngine.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuBatchWorkerPool.h"

using namespace TeskuBatch;

/** The scheduler thread's body: ticks, then sleeps until the next pass is due or it is woken. */
class FTeskuBatchScheduler final : public FRunnable
{
public:
	FTeskuBatchScheduler(FTeskuBatchEngine& InEngine, int64 InGeneration) : Engine(InEngine), Generation(InGeneration) {}

	uint32 Run() override
	{
		while (!Engine.IsStoppingFor(Generation))
		{
			const double Delay = Engine.Tick();
			Engine.WakeEvent->Wait((uint32)FMath::Max<int64>(1, (int64)(Delay * 1000.0)));
		}
		return 0;
	}

private:
	FTeskuBatchEngine& Engine;
	const int64 Generation;
};

namespace
{
	/** How often Drain looks whether the old workers have ended. */
	constexpr double DrainCheckSeconds = 0.01;
	/** How soon the scheduler looks again when polls are left for want of a slot or a token. */
	constexpr double PollRetrySeconds = 0.2;
	/** The longest a pass holds the engine lock over the items of one batch before it lets others in. */
	constexpr double PassHoldSeconds = 0.002;
	/** How long a pass stays out of the lock after working that long: a thread woken by the let-go
	 *  needs a moment to take it, and a mere yield returns at once on an idle processor, so the pass
	 *  would take the lock back first again and again. */
	constexpr double HandOffSeconds = 0.0001;

}

FTeskuBatchEngine::~FTeskuBatchEngine()
{
	Stop(true);
	Drain(-1.0);
	FPlatformProcess::ReturnSynchEventToPool(WakeEvent);
	FPlatformProcess::ReturnSynchEventToPool(LoadedEvent);
}

bool FTeskuBatchEngine::IsRunning() const
{
	FTeskuBatchLockScope Guard(Lock);
	// A start whose read of the stored batches goes on has started already.
	return (SchedulerThread != nullptr && !bStopping.load()) || bLoading.load();
}

void FTeskuBatchEngine::StartLocked(TArray<TSharedPtr<FJsonObject>> Loaded)
{
	BatchTable.Empty();
	ListedSummaries.Empty();
	InFlight.Empty();
	InFlightPolls.Empty();
	QuietUntil.Empty();
	bLocalBusy = false;
	for (const TSharedPtr<FJsonObject>& Batch : Loaded) { BatchTable.Add(Str(Batch, TEXT("id")), Batch); }
	bStopping.store(false);
	Workers = MakeShared<FTeskuBatchWorkerPool>(EngineOptions.WorkerCount, TEXT("TeskuBatch"));
	SchedulerRunnable = new FTeskuBatchScheduler(*this, Generation.load());
	SchedulerThread = FRunnableThread::Create(SchedulerRunnable, TEXT("TeskuBatchScheduler"));
}

void FTeskuBatchEngine::Stop(bool bWait)
{
	FRunnableThread* Scheduler = nullptr;
	FRunnable* SchedulerBody = nullptr;
	TSharedPtr<FTeskuBatchWorkerPool> Pool;
	{
		FTeskuBatchLockScope Guard(Lock);
		bStopping.store(true);
		if (bLoading.load())
		{
			// A start's read still going on takes nothing up; whoever waits for it answers from what the engine holds.
			LoadSerial.fetch_add(1);
			bLoading.store(false);
			LoadedEvent->Trigger();
		}
		Scheduler = SchedulerThread;
		SchedulerBody = SchedulerRunnable;
		Pool = MoveTemp(Workers);
		SchedulerThread = nullptr;
		SchedulerRunnable = nullptr;
		Workers.Reset();
	}
	Operations->Stopping();
	AbandonLocal();
	{
		FScopeLock TickerGuard(&TickerLock);
		if (TickerHandle.IsValid())
		{
			FTSTicker::RemoveTicker(TickerHandle);
			TickerHandle.Reset();
		}
	}
	Wake();
	if (Scheduler)
	{
		Scheduler->WaitForCompletion();
		delete Scheduler;
		delete SchedulerBody;
	}
	if (Pool.IsValid())
	{
		Pool->Shutdown();
		if (bWait) { Pool->Join(); }
		else
		{
			FTeskuBatchLockScope Guard(Lock);
			RetiredWorkers.Add(Pool);
		}
	}
	{
		FTeskuBatchLockScope Guard(Lock);
		InFlight.Empty();
		InFlightPolls.Empty();
		bLocalBusy = false;
	}
	if (bWait)
	{
		JoinLoader(true);
		Store->Release();
	}
	RevisionCounter.fetch_add(1);
}

bool FTeskuBatchEngine::Drain(double TimeoutSeconds)
{
	const double Deadline = FPlatformTime::Seconds() + TimeoutSeconds;
	while (true)
	{
		TArray<TSharedPtr<FTeskuBatchWorkerPool>> Pools;
		{
			FTeskuBatchLockScope Guard(Lock);
			Pools = RetiredWorkers;
		}
		// A read of the stored batches left by a stop counts as a worker of its run; the current start's does not.
		bool bEnded = bLoaderDone.load() || bLoading.load();
		for (const TSharedPtr<FTeskuBatchWorkerPool>& Pool : Pools) { bEnded = bEnded && Pool->LiveWorkerCount() == 0; }
		if (bEnded) { break; }
		if (TimeoutSeconds >= 0.0 && FPlatformTime::Seconds() >= Deadline) { return false; }
		FPlatformProcess::Sleep(DrainCheckSeconds);
	}
	TArray<TSharedPtr<FTeskuBatchWorkerPool>> Ended;
	{
		FTeskuBatchLockScope Guard(Lock);
		Ended = MoveTemp(RetiredWorkers);
		RetiredWorkers.Reset();
	}
	for (const TSharedPtr<FTeskuBatchWorkerPool>& Pool : Ended) { Pool->Join(); }
	JoinLoader(false);
	if (!IsRunning()) { Store->Release(); }
	return true;
}

double FTeskuBatchEngine::Tick()
{
	FDeferredSaves Deferred(*this);
	const double TickNow = Now();
	const double Longest = 4.0 * EngineOptions.TickSeconds;
	double WakeAt = TickNow + Longest;

	FTeskuBatchLockScope Guard(Lock);
	if (!Workers.IsValid() || bStopping.load()) { return 1.0; }
	int32 Budget = 2 * EngineOptions.WorkerCount - InFlight.Num();
	const int32 PollsOut = InFlightPolls.Num();
	struct FCandidate
	{
		double Due;
		TSharedPtr<FJsonObject> Batch;
		TSharedPtr<FJsonObject> Item;
	};
	TArray<FCandidate> Candidates;

	// A copy: settling and blocking may save, and nothing here adds or removes batches.
	TArray<TSharedPtr<FJsonObject>> Batches;
	BatchTable.GenerateValueArray(Batches);
	// Lets the lock go for a moment: a yield, or once the pass has worked PassHoldSeconds since it
	// last stayed out, a short stay out, so that a waiting thread gets the lock before the pass again.
	double HandedOffAt = FPlatformTime::Seconds();
	auto LetOthersIn = [&HandedOffAt, this]()
	{
		const bool bHandOff = FPlatformTime::Seconds() - HandedOffAt > PassHoldSeconds;
		FTeskuBatchUnlockScope Between(Lock);
		if (bHandOff) { FPlatformProcess::Sleep(HandOffSeconds); }
		else { FPlatformProcess::YieldThread(); }
		if (bHandOff) { HandedOffAt = FPlatformTime::Seconds(); }
	};
	for (int32 BatchIndex = 0; BatchIndex < Batches.Num(); ++BatchIndex)
	{
		const TSharedPtr<FJsonObject>& Batch = Batches[BatchIndex];
		if (BatchIndex > 0)
		{
			// The lock is let go between batches, so no caller waits for a whole pass.
			LetOthersIn();
			if (!Workers.IsValid() || bStopping.load()) { return 1.0; }
		}
		const FString BatchState = Str(Batch, TEXT("state"));
		if (BatchState == TEXT("done")) { continue; }
		const FString BatchId = Str(Batch, TEXT("id"));
		// A batch in which nothing could move at its last pass is passed over until it changes
		// or its earliest due time comes.
		if (const double* Quiet = QuietUntil.Find(BatchId))
		{
			if (TickNow < *Quiet)
			{
				WakeAt = FMath::Min(WakeAt, *Quiet);
				continue;
			}
			QuietUntil.Remove(BatchId);
		}
		bool bActive = BatchState == TEXT("active");
		const int64 VersionBefore = Whole(Batch, TEXT("version"));
		bool bQuiet = true;
		double BatchWakeAt = UE_DOUBLE_BIG_NUMBER;
		// The items in submission order, each found as the pass comes to it, so that finding a large
		// batch's items is in the pass's timed holds too; the order's value is held, so that it
		// outlives a replacement while the lock is let go.
		static const FString OrderKey(TEXT("order"));
		const TSharedPtr<FJsonValue>* OrderField = Batch->Values.Find(OrderKey);
		const TSharedPtr<FJsonValue> OrderValue = OrderField ? *OrderField : nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Order = OrderValue.IsValid() && OrderValue->Type == EJson::Array ? &OrderValue->AsArray() : nullptr;
		const TSharedPtr<FJsonObject> Records = Obj(Batch, TEXT("items"));
		double HeldSince = FPlatformTime::Seconds();
		for (int32 Position = 0; Order && Records.IsValid() && Position < Order->Num(); ++Position)
		{
			if (FPlatformTime::Seconds() - HeldSince > PassHoldSeconds)
			{
				// A large batch lets the lock go in its pass too. What changed meanwhile counts: the
				// batch's state is read again, and a change of the batch keeps it from being quiet.
				LetOthersIn();
				if (!Workers.IsValid() || bStopping.load()) { return 1.0; }
				bActive = Str(Batch, TEXT("state")) == TEXT("active");
				HeldSince = FPlatformTime::Seconds();
			}
			const TSharedPtr<FJsonValue>& Entry = (*Order)[Position];
			if (!Entry.IsValid() || Entry->Type != EJson::String) { continue; }
			const TSharedPtr<FJsonObject> Item = Obj(Records, *Entry->AsString());
			if (!Item.IsValid()) { continue; }
			const FString State = Str(Item, TEXT("state"));
			if (IsTerminalState(State)) { continue; }
			if (InFlight.Contains(MakeTuple(BatchId, Str(Item, TEXT("id")))))
			{
				bQuiet = false;
				continue;
			}
			const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
			const double RetryAt = Num(Stage, TEXT("retry_at"));
			const bool bRetryLater = RetryAt > 0.0 && RetryAt > TickNow;
			if (State == TEXT("running"))
			{
				const double NextPoll = Num(Stage, TEXT("next_poll_at"));
				const double Due = NextPoll > 0.0 ? NextPoll : TickNow;
				if (Due > TickNow) { BatchWakeAt = FMath::Min(BatchWakeAt, Due); }
				else
				{
					Candidates.Add({Due, Batch, Item});
					bQuiet = false;
				}
			}
			else if (State == TEXT("uncertain"))
			{
				if (bRetryLater) { BatchWakeAt = FMath::Min(BatchWakeAt, RetryAt); }
				else
				{
					bQuiet = false;
					if (Budget > 0 && Dispatch(Batch, Item, &FTeskuBatchEngine::DoReconcile, false, nullptr, false)) { --Budget; }
				}
			}
			else if (State == TEXT("queued") && bActive && !Bool(Item, TEXT("cancel_requested")))
			{
				const FString Dependencies = DependencyState(Batch, Item);
				if (Dependencies == TEXT("failed"))
				{
					bQuiet = false;
					Finish(Batch, Item, TEXT("blocked"), TEXT("a dependency failed, was rejected or cancelled"));
					SaveBatchLater(Batch, Item);
				}
				else if (Dependencies == TEXT("ready"))
				{
					if (bRetryLater) { BatchWakeAt = FMath::Min(BatchWakeAt, RetryAt); }
					else
					{
						bQuiet = false;
						if (Budget > 0 && Dispatch(Batch, Item, &FTeskuBatchEngine::DoSubmit, false, TEXT("submitting"), false)) { --Budget; }
					}
				}
			}
			else if (State == TEXT("local_queued") && bActive)
			{
				// Waiting for the local slot is not quiet: the slot frees without this batch changing.
				if (bLocalBusy)
				{
					bQuiet = false;
					continue;
				}
				const FString Dependencies = DependencyState(Batch, Item);
				if (Dependencies == TEXT("failed"))
				{
					bQuiet = false;
					Finish(Batch, Item, TEXT("blocked"), TEXT("a dependency failed, was rejected or cancelled"));
					SaveBatchLater(Batch, Item);
				}
				else if (Dependencies == TEXT("ready") && !Bool(Item, TEXT("cancel_requested")))
				{
					// A rate-limited local step waits its time like a submission does.
					if (bRetryLater) { BatchWakeAt = FMath::Min(BatchWakeAt, RetryAt); }
					else
					{
						bQuiet = false;
						if (Dispatch(Batch, Item, &FTeskuBatchEngine::DoLocal, false, TEXT("local_running"), true)) { bLocalBusy = true; }
					}
				}
			}
		}
		// A batch whose items have nearly all ended is looked through to settle it, letting the lock go.
		Settle(Batch, true);
		if (!Workers.IsValid() || bStopping.load()) { return 1.0; }
		WakeAt = FMath::Min(WakeAt, BatchWakeAt);
		if (bQuiet && Whole(Batch, TEXT("version")) == VersionBefore) { QuietUntil.Add(BatchId, BatchWakeAt); }
	}

	int32 Slots = FMath::Min(Budget, FMath::Max(1, EngineOptions.WorkerCount / 2) - PollsOut);
	// With no slot no poll is sent, whatever the order: the sort is left out.
	if (Slots > 0) { Candidates.StableSort([](const FCandidate& A, const FCandidate& B) { return A.Due < B.Due; }); }
	int32 Next = 0;
	for (; Next < Candidates.Num(); ++Next)
	{
		if (Slots < 1 || !PollAllowed()) { break; }
		// Between batches the lock was let go: a candidate may have moved on meanwhile.
		const FCandidate& Candidate = Candidates[Next];
		if (Str(Candidate.Item, TEXT("state")) != TEXT("running") || InFlight.Contains(MakeTuple(Str(Candidate.Batch, TEXT("id")), Str(Candidate.Item, TEXT("id")))))
		{
			continue;
		}
		if (Dispatch(Candidate.Batch, Candidate.Item, &FTeskuBatchEngine::DoPoll, true, nullptr, false)) { --Slots; }
	}
	if (Next < Candidates.Num()) { WakeAt = FMath::Min(WakeAt, TickNow + PollRetrySeconds); }
	return FMath::Max(0.01, FMath::Min(WakeAt - Now(), Longest));
}

void FTeskuBatchEngine::WakeBatch(const FString& BatchId)
{
	QuietUntil.Remove(BatchId);
}

bool FTeskuBatchEngine::Dispatch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, FStageFunction Function, bool bPoll, const TCHAR* MarkState,
	bool bLocal)
{
	if (!Workers.IsValid() || bStopping.load()) { return false; }
	const TTuple<FString, FString> Key = MakeTuple(Str(Batch, TEXT("id")), Str(Item, TEXT("id")));
	const int64 TaskGeneration = Generation.load();
	const bool bQueued = Workers->Enqueue([this, Function, Batch, Item, TaskGeneration, Key, bLocal]()
	{
		const int32 Running = RunningTaskCount.fetch_add(1) + 1;
		int32 Peak = PeakRunningCount.load();
		while (Running > Peak && !PeakRunningCount.compare_exchange_weak(Peak, Running)) {}
		if (!IsStoppingFor(TaskGeneration))
		{
			(this->*Function)(Batch, Item, TaskGeneration);
			// A local task's slot is freed by its game-thread piece.
			if (!bLocal) { TaskDone(Key, TaskGeneration, false); }
		}
		else
		{
			TaskDone(Key, TaskGeneration, bLocal);
		}
		RunningTaskCount.fetch_sub(1);
	});
	if (!bQueued) { return false; }
	InFlight.Add(Key);
	if (bPoll) { InFlightPolls.Add(Key); }
	if (MarkState)
	{
		Item->SetStringField(TEXT("state"), MarkState);
		Touch(Batch, Item);
	}
	return true;
}

void FTeskuBatchEngine::TaskDone(const TTuple<FString, FString>& Key, int64 InGeneration, bool bLocal)
{
	{
		FTeskuBatchLockScope Guard(Lock);
		if (InGeneration == Generation.load())
		{
			WakeBatch(Key.Get<0>());
			InFlight.Remove(Key);
			InFlightPolls.Remove(Key);
			if (bLocal) { bLocalBusy = false; }
		}
	}
	Wake();
}

bool FTeskuBatchEngine::DrainLocal(float DeltaTime)
{
	RunLocalPieces(true);
	return true;
}

void FTeskuBatchEngine::AbandonLocal()
{
	RunLocalPieces(false);
}

void FTeskuBatchEngine::RunLocalPieces(bool bRun)
{
	TArray<TPair<TFunction<void()>, TFunction<void()>>> Pieces;
	{
		FScopeLock Guard(&LocalLock);
		Pieces = MoveTemp(LocalQueue);
		LocalQueue.Reset();
	}
	for (TPair<TFunction<void()>, TFunction<void()>>& Piece : Pieces)
	{
		if (bRun) { Piece.Key(); }
		else { Piece.Value(); }
		PendingLocalCount.fetch_sub(1);
	}
}
