// What the engine loop waits on between passes: a wake flag that any thread can raise, and the
// waiter of a module whose work arrives on its own (the HTTP server's sockets).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include "CoreTypes.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"

namespace UE::Core::Private
{
	class FEngineLoopWake
	{
	public:
		static FEngineLoopWake& Get();

		/** Game thread: blocks until woken or MaxSeconds pass; at once when woken since the last wait. */
		void Wait(double MaxSeconds);
		/** Any thread. */
		void Wake();

		FDelegateHandle SetWaiter(TFunction<bool(double)>&& Wait, TFunction<void()>&& Wake);
		void ClearWaiter(FDelegateHandle Handle);

	private:
		struct FWaiter
		{
			FDelegateHandle Handle;
			TFunction<bool(double)> Wait;
			TFunction<void()> Wake;
		};

		FEngineLoopWake() = default;

		std::mutex Mutex;
		std::condition_variable Condition;
		std::shared_ptr<FWaiter> Waiter;
		bool bWoken = false;
	};
}
