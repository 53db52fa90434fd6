// FTeskuBatchWorkerPool: the batch engine's worker threads and their first-in-first-out queue of
// stage tasks. A pool lives for one run of the engine; a stopped pool finishes the task it runs
// and drops what is still queued.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

class FEvent;
class FRunnable;
class FRunnableThread;

class FTeskuBatchWorkerPool
{
public:
	/** Starts max(1, Count) threads named "<Name>-<index>"; a thread that cannot start is left out. */
	FTeskuBatchWorkerPool(int32 Count, const TCHAR* Name);
	/** Shuts down and joins. */
	~FTeskuBatchWorkerPool();
	FTeskuBatchWorkerPool(const FTeskuBatchWorkerPool&) = delete;
	FTeskuBatchWorkerPool& operator=(const FTeskuBatchWorkerPool&) = delete;

	/** Queues the task; false (the task destroyed unrun) once the pool shuts down. */
	bool Enqueue(TFunction<void()>&& Task);
	/** Drops the queued tasks and lets every thread leave after its current task. */
	void Shutdown();
	/** Waits for every thread to end. */
	void Join();
	/** Threads whose loop has not ended. */
	int32 LiveWorkerCount() const { return LiveWorkers.load(); }

	/** A worker thread's loop. */
	void RunWorker();

private:
	FCriticalSection QueueLock;
	TArray<TFunction<void()>> Queue;
	std::atomic<bool> bShuttingDown{false};
	std::atomic<int32> LiveWorkers{0};
	FEvent* WorkEvent = nullptr;
	TArray<FRunnable*> Runnables;
	TArray<FRunnableThread*> Threads;
};
