#include "Async/ParallelFor.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include "Async/WorkerPool.h"
#include "HAL/PlatformMisc.h"

namespace
{
	/** One loop's ranges: the caller and the pool's tasks each take the next untaken range. A task that
	 *  starts after the last range was taken finds nothing and never touches the body. */
	struct FParallelRanges
	{
		std::atomic<int32> NextRange{0};
		int32 NumRanges = 0;
		int32 Num = 0;
		int32 RangeSize = 1;
		TFunctionRef<void(int32, int32)>* Body = nullptr;
		std::mutex Mutex;
		std::condition_variable AllDone;
		int32 Done = 0;

		/** Runs ranges until none is left. */
		void Work()
		{
			int32 Ran = 0;
			for (int32 Range = NextRange.fetch_add(1); Range < NumRanges; Range = NextRange.fetch_add(1))
			{
				const int32 First = Range * RangeSize;
				const int32 End = First + RangeSize < Num ? First + RangeSize : Num;
				(*Body)(First, End);
				++Ran;
			}
			if (Ran == 0) { return; }
			std::lock_guard<std::mutex> Lock(Mutex);
			Done += Ran;
			if (Done == NumRanges) { AllDone.notify_all(); }
		}
	};
}

void ParallelForRanges(int32 Num, int32 MinBatch, TFunctionRef<void(int32 First, int32 End)> Body, EParallelForFlags Flags)
{
	using UE::Core::Private::FWorkerPool;
	if (Num <= 0) { return; }
	const int32 Cores = FPlatformMisc::NumberOfCores();
	const int32 Batch = MinBatch < 1 ? 1 : MinBatch;
	if (EnumHasAnyFlags(Flags, EParallelForFlags::ForceSingleThread) || Cores < 2 || Num <= Batch)
	{
		Body(0, Num);
		return;
	}
	// A few ranges per thread, so that a thread that starts late or runs slow leaves the rest to the others.
	const int32 Threads = Cores < FWorkerPool::Get().MaxWorkers() ? Cores : FWorkerPool::Get().MaxWorkers();
	const int64 Wanted = int64(Threads) * 4;
	int32 RangeSize = int32((int64(Num) + Wanted - 1) / Wanted);
	if (RangeSize < Batch) { RangeSize = Batch; }
	const auto Ranges = std::make_shared<FParallelRanges>();
	Ranges->Num = Num;
	Ranges->RangeSize = RangeSize;
	Ranges->NumRanges = int32((int64(Num) + RangeSize - 1) / RangeSize);
	Ranges->Body = &Body;
	// The caller is one of the threads; a task the pool runs late finds every range taken.
	const int32 Tasks = Threads - 1 < Ranges->NumRanges - 1 ? Threads - 1 : Ranges->NumRanges - 1;
	for (int32 Task = 0; Task < Tasks; ++Task)
	{
		FWorkerPool::Get().Enqueue([Ranges]() { Ranges->Work(); });
	}
	Ranges->Work();
	std::unique_lock<std::mutex> Lock(Ranges->Mutex);
	Ranges->AllDone.wait(Lock, [&Ranges] { return Ranges->Done == Ranges->NumRanges; });
}
