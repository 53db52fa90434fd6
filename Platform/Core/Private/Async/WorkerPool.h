// The worker pool behind Async(ThreadPool/TaskGraph) and AsyncTask to the non-game targets: a few
// recorded threads, started when work first arrives and stopped by Shutdown.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include "CoreTypes.h"
#include "Templates/Function.h"

namespace UE::Core::Private
{
	class FWorkerPool
	{
	public:
		static FWorkerPool& Get();

		/** Queues the work (first in, first out); starts a worker when none is idle. */
		void Enqueue(TUniqueFunction<void()>&& Work);
		/** The workers finish the queued work and end; the next Enqueue starts new ones. */
		void Shutdown();
		int32 MaxWorkers() const { return WorkerLimit; }

	private:
		FWorkerPool();
		void WorkerLoop();

		std::mutex Mutex;
		std::condition_variable WorkArrived;
		std::deque<TUniqueFunction<void()>> Queue;
		int32 WorkerLimit;
		int32 LiveWorkers = 0;
		int32 IdleWorkers = 0;
		int32 NextWorkerNumber = 0;
		bool bStopping = false;
	};
}
