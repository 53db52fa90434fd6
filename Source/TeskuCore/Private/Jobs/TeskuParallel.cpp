/*
 * Runs one callable on several threads at once and returns when every share is done. The calling
 * thread takes index 0 and a new thread takes each further index, so Workers = 4 asks for threads
 * 1 to 3. All of them share one callable by reference, so it must bear concurrent calls.
 */
#include "Jobs/TeskuParallel.h"

#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"

namespace
{
	class FParallelWorker final : public FRunnable
	{
	public:
		FParallelWorker(const TFunction<void(int32)>& InWork, int32 InIndex) : Work(InWork), Index(InIndex) {}
		uint32 Run() override
		{
			Work(Index);
			return 0;
		}

	private:
		const TFunction<void(int32)>& Work;
		const int32 Index;
	};
}

namespace UE::Tesku
{
	void RunInParallel(int32 Workers, const TCHAR* ThreadPrefix, TFunction<void(int32 Worker)> Work)
	{
		if (Workers <= 0) { return; }
		TArray<TUniquePtr<FParallelWorker>> Runnables;
		TArray<TUniquePtr<FRunnableThread>> Threads;
		TArray<int32> NotStarted;
		for (int32 Index = 1; Index < Workers; ++Index)
		{
			Runnables.Add(MakeUnique<FParallelWorker>(Work, Index));
			FRunnableThread* Thread = FRunnableThread::Create(Runnables.Last().Get(), *FString::Printf(TEXT("%s-%d"), ThreadPrefix, Index));
			if (Thread) { Threads.Add(TUniquePtr<FRunnableThread>(Thread)); }
			else { NotStarted.Add(Index); }
		}
		Work(0);
		// A worker whose thread could not start still does its share, here.
		for (const int32 Index : NotStarted) { Work(Index); }
		// The threads still use Work and Runnables, and both are gone once this returns.
		for (TUniquePtr<FRunnableThread>& Thread : Threads) { Thread->WaitForCompletion(); }
	}
}
