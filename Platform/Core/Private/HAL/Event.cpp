/*
 * Implements events that threads wait on, using a condition variable and a flag, and recycles them
 * through two free lists, one per reset mode. FEventRef borrows an event from the pool for its
 * lifetime and gives it back when destroyed. The mode is fixed at creation, so it also decides
 * which list an event returns to.
 */
#include "HAL/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include "HAL/PlatformProcess.h"

namespace
{
	class FConditionEvent final : public FEvent
	{
	public:
		bool Create(bool bInIsManualReset) override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bManualReset = bInIsManualReset;
			bSignalled = false;
			return true;
		}

		bool IsManualReset() override { return bManualReset; }

		// The flag changes under the lock, so a waiter cannot test it, miss the change and then
		// sleep through the notification. Auto-reset triggers do not add up: two before a wait let
		// one waiter through.
		void Trigger() override
		{
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				bSignalled = true;
			}
			if (bManualReset) { Signal.notify_all(); }
			else { Signal.notify_one(); }
		}

		void Reset() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bSignalled = false;
		}

		// The predicate covers spurious wake-ups and a trigger that came before the wait.
		// MAX_uint32 waits without limit; 0 only polls.
		bool Wait(uint32 WaitTime, const bool bIgnoreThreadIdleStats) override
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			const auto IsSignalled = [this]() { return bSignalled; };
			bool bWoken;
			if (WaitTime == MAX_uint32) { Signal.wait(Lock, IsSignalled); bWoken = true; }
			else { bWoken = Signal.wait_for(Lock, std::chrono::milliseconds(WaitTime), IsSignalled); }
			// An auto-reset event lets exactly one waiter through per trigger.
			if (bWoken && !bManualReset) { bSignalled = false; }
			return bWoken;
		}

	private:
		std::mutex Mutex;
		std::condition_variable Signal;
		bool bManualReset = false;
		bool bSignalled = false;
	};

	struct FEventPool
	{
		std::mutex Mutex;
		std::vector<FEvent*> ManualReset;
		std::vector<FEvent*> AutoReset;

		static FEventPool& Get()
		{
			// Never destroyed: events may come back while the process ends.
			static FEventPool* Pool = new FEventPool();
			return *Pool;
		}
	};
}

FEvent* FPlatformProcess::CreateSynchEvent(bool bIsManualReset)
{
	FEvent* Event = new FConditionEvent();
	Event->Create(bIsManualReset);
	return Event;
}

FEvent* FPlatformProcess::GetSynchEventFromPool(bool bIsManualReset)
{
	FEventPool& Pool = FEventPool::Get();
	{
		std::lock_guard<std::mutex> Lock(Pool.Mutex);
		std::vector<FEvent*>& Free = bIsManualReset ? Pool.ManualReset : Pool.AutoReset;
		if (!Free.empty())
		{
			FEvent* Event = Free.back();
			Free.pop_back();
			return Event;
		}
	}
	return CreateSynchEvent(bIsManualReset);
}

// The reset keeps the next borrower from seeing an old trigger. The caller must be done with the
// event, since another thread may be given it at once.
void FPlatformProcess::ReturnSynchEventToPool(FEvent* Event)
{
	if (!Event) { return; }
	Event->Reset();
	FEventPool& Pool = FEventPool::Get();
	std::lock_guard<std::mutex> Lock(Pool.Mutex);
	(Event->IsManualReset() ? Pool.ManualReset : Pool.AutoReset).push_back(Event);
}

FEventRef::FEventRef(EEventMode Mode)
	: Event(FPlatformProcess::GetSynchEventFromPool(Mode == EEventMode::ManualReset))
{
}

FEventRef::~FEventRef()
{
	FPlatformProcess::ReturnSynchEventToPool(Event);
}
