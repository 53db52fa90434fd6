// The engine's start: the store is taken at once, its batches are read and readied on a thread of
// their own (a large folder takes seconds), and every call that looks at batches waits for that
// read, so none sees a half-read store.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchEngine.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/Event.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"

using namespace TeskuBatch;

/** The body of a start's read thread. */
class FTeskuBatchLoader final : public FRunnable
{
public:
	FTeskuBatchLoader(FTeskuBatchEngine& InEngine, int64 InSerial, int64 InWritesBefore) : Engine(InEngine), Serial(InSerial), WritesBefore(InWritesBefore) {}

	uint32 Run() override
	{
		// The start made this thread with the lock held: the read begins once it let the lock go.
		{
			FTeskuBatchLockScope Guard(Engine.Lock);
		}
		Engine.LoadAndStart(Serial, WritesBefore);
		Engine.bLoaderDone.store(true);
		return 0;
	}

private:
	FTeskuBatchEngine& Engine;
	const int64 Serial;
	const int64 WritesBefore;
};

namespace
{
	const TCHAR* const RestartingMessage =
		TEXT("Batches are handing over from the previous run (its last tasks are finishing); they go on by themselves in a moment.");

	/** How long a game-thread caller waits for the read between two passes of the engine loop. */
	constexpr uint32 LoadLookMilliseconds = 10;
}

TValueOrError<void, FTeskuError> FTeskuBatchEngine::Start()
{
	// Answered before the old workers are looked at: the read of this run's own start ends a moment
	// before its thread does, and meanwhile it would count as a worker still running.
	{
		FTeskuBatchLockScope Guard(Lock);
		if ((SchedulerThread && !bStopping.load()) || bLoading.load()) { return MakeValue(); }
	}
	if (!Drain(IsInGameThread() ? 0.0 : -1.0)) { return MakeError(FTeskuError::Service(RestartingMessage, TEXT("batches_restarting"))); }

	int64 WritesBefore = 0;
	int64 Serial = 0;
	{
		FTeskuBatchLockScope Guard(Lock);
		if ((SchedulerThread && !bStopping.load()) || bLoading.load()) { return MakeValue(); }
		TValueOrError<void, FTeskuError> Acquired = Store->Acquire();
		if (Acquired.HasError()) { return Acquired; }
		WritesBefore = StoreWriteCount.load();
		Serial = LoadSerial.fetch_add(1) + 1;
		// The run's generation is its own from the start's answer, before its read ends.
		Generation.fetch_add(1);
		bLoading.store(true);
		LoadedEvent->Reset();
	}
	Operations->SignIn();
	// The ticker runs its delegates under its own lock and the local drain takes the engine lock, so
	// the ticker is added with the engine lock let go. Nothing is queued for it before the read ends.
	{
		FScopeLock TickerGuard(&TickerLock);
		if (!TickerHandle.IsValid())
		{
			TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuBatchLocal"), 0.0f, [this](float DeltaTime) { return DrainLocal(DeltaTime); });
		}
	}
	bool bThreaded = false;
	{
		FTeskuBatchLockScope Guard(Lock);
		// A stop came while signing in: nothing is read.
		if (LoadSerial.load() != Serial) { return MakeValue(); }
		bLoaderDone.store(false);
		LoaderRunnable = new FTeskuBatchLoader(*this, Serial, WritesBefore);
		LoaderThread = FRunnableThread::Create(LoaderRunnable, TEXT("TeskuBatchLoader"));
		bThreaded = LoaderThread != nullptr;
		if (!bThreaded)
		{
			delete LoaderRunnable;
			LoaderRunnable = nullptr;
			bLoaderDone.store(true);
		}
	}
	// Without a thread of its own the read is done here, as the caller would have waited for it anyway.
	if (!bThreaded) { LoadAndStart(Serial, WritesBefore); }
	// One new revision for the start, as soon as it answers: whoever looks at the batches after it
	// waits for the read, so its end needs none of its own.
	RevisionCounter.fetch_add(1);
	return MakeValue();
}

void FTeskuBatchEngine::LoadAndStart(int64 Serial, int64 WritesBefore)
{
	// Reading and readying every stored batch is long work: both are done with the lock let go, on
	// records no other thread can see yet. Nothing runs, so only a change stored meanwhile (a control
	// of a stopped engine's batch) makes them stale: they are then read and readied again under the lock.
	auto LoadAndRecover = [this]()
	{
		TArray<TSharedPtr<FJsonObject>> Batches = Store->LoadAll();
		for (const TSharedPtr<FJsonObject>& Batch : Batches) { Recover(Batch); }
		return Batches;
	};
	TArray<TSharedPtr<FJsonObject>> Loaded = LoadAndRecover();
	{
		FTeskuBatchLockScope Guard(Lock);
		// A stop came first: it answered the waiters already.
		if (LoadSerial.load() != Serial) { return; }
		if (StoreWriteCount.load() != WritesBefore) { Loaded = LoadAndRecover(); }
		StartLocked(MoveTemp(Loaded));
		bLoading.store(false);
		LoadedEvent->Trigger();
	}
}

void FTeskuBatchEngine::AwaitLoad() const
{
	if (!bLoading.load()) { return; }
	if (!IsInGameThread())
	{
		LoadedEvent->Wait();
		return;
	}
	// The game thread keeps the editor going while it waits.
	while (bLoading.load())
	{
		FTeskuJobWait::Pass();
		LoadedEvent->Wait(LoadLookMilliseconds);
	}
}

void FTeskuBatchEngine::JoinLoader(bool bWait)
{
	FRunnableThread* Thread = nullptr;
	FRunnable* Body = nullptr;
	{
		FTeskuBatchLockScope Guard(Lock);
		if (!LoaderThread || (!bWait && !bLoaderDone.load())) { return; }
		Thread = LoaderThread;
		Body = LoaderRunnable;
		LoaderThread = nullptr;
		LoaderRunnable = nullptr;
	}
	Thread->WaitForCompletion();
	delete Thread;
	delete Body;
}

void FTeskuBatchEngine::Recover(const TSharedPtr<FJsonObject>& Batch)
{
	for (const TSharedPtr<FJsonObject>& Item : OrderedItems(Batch))
	{
		const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
		const FString State = Str(Item, TEXT("state"));
		if (State == TEXT("submitting"))
		{
			// A run may exist once its request may have left: such an item is only looked for.
			const bool bSent = Stage.IsValid() && (Bool(Stage, TEXT("run_sent")) || !Str(Obj(Stage, TEXT("ids")), TEXT("execution_id")).IsEmpty());
			Item->SetStringField(TEXT("state"), bSent ? TEXT("uncertain") : TEXT("queued"));
		}
		else if (State == TEXT("local_running"))
		{
			Item->SetStringField(TEXT("state"), TEXT("local_queued"));
		}
		else if (State == TEXT("running") && Stage.IsValid())
		{
			Stage->SetNumberField(TEXT("next_poll_at"), 0);
		}
		CancelIfRequeued(Batch, Item);
		if (!IsTerminalState(Str(Item, TEXT("state")))) { Operations->Recovered(Batch, Item); }
	}
	Event(Batch, nullptr, TEXT("recovered"), TEXT("loaded after a restart"));
}
