/*
 * Work handed to the async functions is routed by target to the game thread's queue, a newly
 * spawned thread or the shared worker pool. The task graph interface is a thin front over the same
 * two queues: it drains the game thread's and reports the pool's size. Work queued for the game
 * thread runs only when that thread processes its queue.
 */
#include "Async/Async.h"

#include <atomic>
#include "Async/GameThreadTasks.h"
#include "Async/WorkerPool.h"
#include "CoreGlobals.h"
#include "HAL/ThreadRegistry.h"

namespace UE::Core::Private
{
	void DispatchAsync(EAsyncExecution Execution, TUniqueFunction<void()>&& Work)
	{
		switch (Execution)
		{
		case EAsyncExecution::TaskGraphMainThread:
			FGameThreadTasks::Get().Enqueue(MoveTemp(Work));
			return;
		case EAsyncExecution::Thread:
		case EAsyncExecution::ThreadIfForkSafe:
		{
			// Atomic because several threads may dispatch at once; each takes its own number,
			// giving "TAsync 0", then "TAsync 1".
			static std::atomic<int32> NextThreadNumber{0};
			const FString Name = FString::Printf(TEXT("TAsync %d"), NextThreadNumber.fetch_add(1));
			// Work is passed without MoveTemp because the fallback below still calls it when Spawn
			// returns false.
			if (!FThreadRegistry::Get().Spawn(Name, Work))
			{
				// No thread could be started: run it here, as a platform without threads does.
				Work();
			}
			return;
		}
		case EAsyncExecution::TaskGraph:
		case EAsyncExecution::ThreadPool:
		case EAsyncExecution::LargeThreadPool:
			FWorkerPool::Get().Enqueue(MoveTemp(Work));
			return;
		}
	}

	void DispatchNamedThreadTask(ENamedThreads::Type Thread, TUniqueFunction<void()>&& Work)
	{
		// Comparing the thread index ignores the queue bits, so GameThread_Local also lands in the
		// game thread's single queue.
		if (ENamedThreads::GetThreadIndex(Thread) == ENamedThreads::GameThread) { FGameThreadTasks::Get().Enqueue(MoveTemp(Work)); }
		else { FWorkerPool::Get().Enqueue(MoveTemp(Work)); }
	}
}

FTaskGraphInterface& FTaskGraphInterface::Get()
{
	static FTaskGraphInterface Instance;
	return Instance;
}

void FTaskGraphInterface::ProcessThreadUntilIdle(ENamedThreads::Type CurrentThread)
{
	checkf(ENamedThreads::GetThreadIndex(CurrentThread) == ENamedThreads::GameThread,
		TEXT("Only the game thread has a task queue to process"));
	UE::Core::Private::FGameThreadTasks::Get().ProcessUntilIdle();
}

ENamedThreads::Type FTaskGraphInterface::GetCurrentThreadIfKnown(bool bLocalQueue) const
{
	if (!IsInGameThread()) { return ENamedThreads::AnyThread; }
	return bLocalQueue ? ENamedThreads::GameThread_Local : ENamedThreads::GameThread;
}

int32 FTaskGraphInterface::GetNumWorkerThreads() const
{
	// This is the pool's upper limit, not the number of live threads: 16 cores give 8, a single
	// core gives 2.
	return UE::Core::Private::FWorkerPool::Get().MaxWorkers();
}
