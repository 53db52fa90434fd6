#include "TeskuBatchLockScope.h"

#include <atomic>
#include "TeskuBatchLockTesting.h"

namespace
{
	std::atomic<TeskuBatchLockTesting::FHoldWatcher> HoldWatcher{nullptr};

	/** The engine locks the thread holds, with how many times each (the lock is recursive). */
	struct FHeld
	{
		FCriticalSection* Section = nullptr;
		int32 Depth = 0;
	};
	constexpr int32 MostHeldAtOnce = 4;
	thread_local FHeld Held[MostHeldAtOnce];

	FHeld* Find(FCriticalSection* Section)
	{
		for (FHeld& Entry : Held)
		{
			if (Entry.Section == Section) { return &Entry; }
		}
		return nullptr;
	}

	void Tell(bool bBegins)
	{
		if (const TeskuBatchLockTesting::FHoldWatcher Watcher = HoldWatcher.load(std::memory_order_relaxed)) { Watcher(bBegins); }
	}
}

void TeskuBatchLockHolds::Took(FCriticalSection* Section)
{
	if (FHeld* Entry = Find(Section))
	{
		++Entry->Depth;
		return;
	}
	// A thread holding more engine locks than are counted goes unwatched for the extra ones.
	FHeld* Free = Find(nullptr);
	if (!Free) { return; }
	*Free = FHeld{Section, 1};
	Tell(true);
}

void TeskuBatchLockHolds::Letting(FCriticalSection* Section)
{
	FHeld* Entry = Find(Section);
	if (!Entry || --Entry->Depth > 0) { return; }
	*Entry = FHeld{};
	Tell(false);
}

void TeskuBatchLockTesting::SetHoldWatcher(FHoldWatcher Watcher)
{
	HoldWatcher.store(Watcher);
}
