#include "Async/WorkerPool.h"

#include "Containers/UnrealString.h"
#include "HAL/PlatformMisc.h"
#include "HAL/ThreadRegistry.h"

namespace UE::Core::Private
{
	FWorkerPool& FWorkerPool::Get()
	{
		// Never destroyed: workers may still be running while the process ends.
		static FWorkerPool* Pool = new FWorkerPool();
		return *Pool;
	}

	FWorkerPool::FWorkerPool()
	{
		const int32 Cores = FPlatformMisc::NumberOfCores();
		WorkerLimit = Cores < 2 ? 2 : (Cores > 8 ? 8 : Cores);
	}

	void FWorkerPool::Enqueue(TUniqueFunction<void()>&& Work)
	{
		int32 WorkerNumber = -1;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Queue.push_back(MoveTemp(Work));
			// While stopping, the live workers still drain the queue before they end.
			if (!bStopping && IdleWorkers == 0 && LiveWorkers < WorkerLimit)
			{
				++LiveWorkers;
				WorkerNumber = NextWorkerNumber++;
			}
		}
		if (WorkerNumber < 0)
		{
			WorkArrived.notify_one();
			return;
		}

		TUniqueFunction<void()> Body = [this]() { WorkerLoop(); };
		if (FThreadRegistry::Get().Spawn(FString::Printf(TEXT("PoolThread %d"), WorkerNumber), Body)) { return; }

		// No thread could be started: with no other worker to run it, the work runs here.
		TUniqueFunction<void()> Stranded;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			--LiveWorkers;
			if (LiveWorkers == 0 && !Queue.empty())
			{
				Stranded = MoveTemp(Queue.front());
				Queue.pop_front();
			}
		}
		if (Stranded) { Stranded(); }
	}

	void FWorkerPool::Shutdown()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (LiveWorkers == 0) { return; }
			bStopping = true;
		}
		WorkArrived.notify_all();
	}

	void FWorkerPool::WorkerLoop()
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		for (;;)
		{
			if (!Queue.empty())
			{
				TUniqueFunction<void()> Work = MoveTemp(Queue.front());
				Queue.pop_front();
				Lock.unlock();
				Work();
				Work = nullptr;
				Lock.lock();
				continue;
			}
			if (bStopping) { break; }
			++IdleWorkers;
			WorkArrived.wait(Lock);
			--IdleWorkers;
		}
		// The last worker out lets the next Enqueue start the pool again.
		if (--LiveWorkers == 0) { bStopping = false; }
	}
}
