/*
 * Counts scene calls in flight under one lock, so jobs on different threads share MaxSlots. A full
 * gate is polled, and FSlot gives back what it took when it is destroyed.
 */
#include "Scene/TeskuSceneCallGate.h"

#include "HAL/CriticalSection.h"
#include "HAL/PlatformProcess.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::SceneCallGate
{
	// The lock guards the count and nothing else, and is never held while a job sleeps.
	FCriticalSection& Lock()
	{
		static FCriticalSection Section;
		return Section;
	}

	int32 Count = 0;
}

bool FTeskuSceneCallGate::AcquireSceneSlot(const std::atomic<bool>* CancelFlag)
{
	using namespace Tesku::Private::SceneCallGate;
	for (;;)
	{
		{
			FScopeLock Guard(&Lock());
			if (Count < MaxSlots)
			{
				++Count;
				return true;
			}
		}
		// Looked at only when the gate is full, so a free slot is taken even if the flag is
		// already set.
		if (CancelFlag != nullptr && CancelFlag->load())
		{
			return false;
		}
		FPlatformProcess::Sleep(WaitStepSeconds);
	}
}

void FTeskuSceneCallGate::ReleaseSceneSlot(bool& bHeld)
{
	using namespace Tesku::Private::SceneCallGate;
	if (!bHeld)
	{
		return;
	}
	// Cleared first, so releasing again, as FSlot's destructor does, gives nothing back twice.
	bHeld = false;
	FScopeLock Guard(&Lock());
	Count = FMath::Max(0, Count - 1);
}

int32 FTeskuSceneCallGate::InUse()
{
	using namespace Tesku::Private::SceneCallGate;
	FScopeLock Guard(&Lock());
	return Count;
}

bool FTeskuSceneCallGate::FSlot::Acquire()
{
	if (!bHeld)
	{
		bHeld = AcquireSceneSlot(CancelFlag);
	}
	return bHeld;
}
