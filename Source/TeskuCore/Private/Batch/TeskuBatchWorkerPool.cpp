/*
 * Runs queued tasks on a fixed set of named threads, taken in the order they were added. Enqueue
 * and the workers share one locked queue and one event that wakes them. Shutdown drops what has
 * not started and lets running tasks finish; Join then waits for the threads, so it has to come
 * after Shutdown.
 */
#include "TeskuBatchWorkerPool.h"

#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Misc/ScopeLock.h"

namespace
{
	/** How long an idle worker waits before it looks at the queue again. */
	constexpr uint32 IdleWaitMilliseconds = 20;

	class FWorkerRunnable final : public FRunnable
	{
	public:
		explicit FWorkerRunnable(FTeskuBatchWorkerPool& InPool) : Pool(InPool) {}
		uint32 Run() override
		{
			Pool.RunWorker();
			return 0;
		}

	private:
		FTeskuBatchWorkerPool& Pool;
	};
}

FTeskuBatchWorkerPool::FTeskuBatchWorkerPool(int32 Count, const TCHAR* Name)
{
	// Auto-reset: one trigger lets one waiter through, and triggers with nobody waiting do not add
	// up. The timed wait in RunWorker covers a wake-up lost that way.
	WorkEvent = FPlatformProcess::GetSynchEventFromPool(false);
	for (int32 Index = 0; Index < FMath::Max(1, Count); ++Index)
	{
		FRunnable* Runnable = new FWorkerRunnable(*this);
		// Counted before the thread exists, since RunWorker lowers the count itself and could end
		// before Create returns.
		LiveWorkers.fetch_add(1);
		FRunnableThread* Thread = FRunnableThread::Create(Runnable, *FString::Printf(TEXT("%s-%d"), Name, Index));
		if (!Thread)
		{
			LiveWorkers.fetch_sub(1);
			delete Runnable;
			continue;
		}
		Runnables.Add(Runnable);
		Threads.Add(Thread);
	}
}

FTeskuBatchWorkerPool::~FTeskuBatchWorkerPool()
{
	Shutdown();
	Join();
	FPlatformProcess::ReturnSynchEventToPool(WorkEvent);
}

bool FTeskuBatchWorkerPool::Enqueue(TFunction<void()>&& Task)
{
	{
		FScopeLock Guard(&QueueLock);
		// Checked under the lock Shutdown holds to empty the queue, so no task slips in
		// afterwards.
		if (bShuttingDown.load()) { return false; }
		Queue.Add(MoveTemp(Task));
	}
	WorkEvent->Trigger();
	return true;
}

void FTeskuBatchWorkerPool::Shutdown()
{
	TArray<TFunction<void()>> Dropped;
	{
		FScopeLock Guard(&QueueLock);
		bShuttingDown.store(true);
		Dropped = MoveTemp(Queue);
		Queue.Reset();
	}
	// Destroyed outside the lock: a task's captures may take other locks when they go.
	Dropped.Empty();
	for (int32 Index = 0; Index <= Threads.Num(); ++Index) { WorkEvent->Trigger(); }
}

void FTeskuBatchWorkerPool::Join()
{
	for (FRunnableThread* Thread : Threads)
	{
		Thread->WaitForCompletion();
		delete Thread;
	}
	Threads.Empty();
	for (FRunnable* Runnable : Runnables) { delete Runnable; }
	Runnables.Empty();
}

void FTeskuBatchWorkerPool::RunWorker()
{
	while (true)
	{
		TFunction<void()> Task;
		{
			FScopeLock Guard(&QueueLock);
			if (Queue.Num() > 0)
			{
				Task = MoveTemp(Queue[0]);
				Queue.RemoveAt(0);
			}
		}
		if (Task)
		{
			// Run with the lock released, so other workers and Enqueue go on meanwhile.
			Task();
			continue;
		}
		if (bShuttingDown.load()) { break; }
		WorkEvent->Wait(IdleWaitMilliseconds);
	}
	LiveWorkers.fetch_sub(1);
}
