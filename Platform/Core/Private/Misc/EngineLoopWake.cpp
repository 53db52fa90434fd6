#include "Misc/EngineLoopWake.h"

#include <chrono>

namespace UE::Core::Private
{
	FEngineLoopWake& FEngineLoopWake::Get()
	{
		// Never destroyed: other threads may still post while the process ends.
		static FEngineLoopWake* Wake = new FEngineLoopWake();
		return *Wake;
	}

	void FEngineLoopWake::Wait(double MaxSeconds)
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		if (bWoken || MaxSeconds <= 0.0)
		{
			bWoken = false;
			return;
		}
		bool bWaited = false;
		if (const std::shared_ptr<FWaiter> Current = Waiter)
		{
			// A wake raised from here on reaches the waiter through its Wake, so none is lost.
			Lock.unlock();
			bWaited = Current->Wait(MaxSeconds);
			Lock.lock();
		}
		if (!bWaited)
		{
			Condition.wait_for(Lock, std::chrono::duration<double>(MaxSeconds), [this]() { return bWoken; });
		}
		// The pass that follows runs whatever the wake was for.
		bWoken = false;
	}

	void FEngineLoopWake::Wake()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		// Woken already: the wait has answered or will answer at once.
		if (bWoken) { return; }
		bWoken = true;
		if (Waiter && Waiter->Wake) { Waiter->Wake(); }
		Condition.notify_one();
	}

	FDelegateHandle FEngineLoopWake::SetWaiter(TFunction<bool(double)>&& InWait, TFunction<void()>&& InWake)
	{
		auto Entry = std::make_shared<FWaiter>();
		Entry->Handle = FDelegateHandle(FDelegateHandle::GenerateNewHandle);
		Entry->Wait = MoveTemp(InWait);
		Entry->Wake = MoveTemp(InWake);
		std::lock_guard<std::mutex> Lock(Mutex);
		Waiter = Entry;
		return Entry->Handle;
	}

	void FEngineLoopWake::ClearWaiter(FDelegateHandle Handle)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (Waiter && Waiter->Handle == Handle) { Waiter.reset(); }
	}
}
