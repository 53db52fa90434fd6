// The game thread's task queue: filled from any thread, drained on the game thread.
#pragma once

#include <deque>
#include <mutex>
#include "CoreTypes.h"
#include "Templates/Function.h"

namespace UE::Core::Private
{
	class FGameThreadTasks
	{
	public:
		static FGameThreadTasks& Get();

		void Enqueue(TUniqueFunction<void()>&& Task);
		/** Runs tasks, first in first out, one at a time, until the queue is empty; a task may
		 *  process the queue again (it then runs the tasks queued after it). Answers how many ran. */
		int32 ProcessUntilIdle();
		int32 Num() const;

	private:
		FGameThreadTasks() = default;

		mutable std::mutex Mutex;
		std::deque<TUniqueFunction<void()>> Queue;
	};
}
