#include "Async/GameThreadTasks.h"

#include "CoreGlobals.h"
#include "Misc/AssertionMacros.h"
#include "Containers/UnrealString.h"
#include "Misc/EngineLoopWake.h"

namespace UE::Core::Private
{
	FGameThreadTasks& FGameThreadTasks::Get()
	{
		// Never destroyed: other threads may still post while the process ends.
		static FGameThreadTasks* Tasks = new FGameThreadTasks();
		return *Tasks;
	}

	void FGameThreadTasks::Enqueue(TUniqueFunction<void()>&& Task)
	{
		if (!Task) { return; }
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Queue.push_back(MoveTemp(Task));
		}
		// The game thread, waiting between passes, runs it now rather than at the next frame.
		FEngineLoopWake::Get().Wake();
	}

	int32 FGameThreadTasks::ProcessUntilIdle()
	{
		checkf(IsInGameThread(), TEXT("Only the game thread runs the game thread's tasks"));
		int32 Ran = 0;
		for (;;)
		{
			TUniqueFunction<void()> Task;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				if (Queue.empty()) { return Ran; }
				// One at a time, so a task that pumps the queue itself sees the ones after it.
				Task = MoveTemp(Queue.front());
				Queue.pop_front();
			}
			Task();
			++Ran;
		}
	}

	int32 FGameThreadTasks::Num() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return (int32)Queue.size();
	}
}
