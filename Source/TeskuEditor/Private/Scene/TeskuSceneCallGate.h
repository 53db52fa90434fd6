// FTeskuSceneCallGate: the process-wide limit on scene jobs talking to the service at once. A job
// holds at most one slot, gives it back before it waits on a run, and takes one again afterwards.
#pragma once

#include "CoreMinimal.h"

#include <atomic>

class FTeskuSceneCallGate
{
public:
	static constexpr int32 MaxSlots = 4;
	/** How long a waiting job sleeps between looks at a full gate. */
	static constexpr float WaitStepSeconds = 0.02f;

	/** Waits for a free slot; false when the cancel flag (may be null) is set while the gate is full. */
	static bool AcquireSceneSlot(const std::atomic<bool>* CancelFlag);
	/** Gives the slot back when bHeld is set, and clears it; the count never goes below 0. */
	static void ReleaseSceneSlot(bool& bHeld);
	/** Slots taken now. */
	static int32 InUse();

	/** One job's slot: taken by Acquire, given back by Release or at the latest when it goes away. */
	class FSlot
	{
	public:
		explicit FSlot(const std::atomic<bool>* InCancelFlag) : CancelFlag(InCancelFlag) {}
		~FSlot() { Release(); }
		FSlot(const FSlot&) = delete;
		FSlot& operator=(const FSlot&) = delete;

		/** True once held; false when cancelled while waiting. */
		bool Acquire();
		void Release() { ReleaseSceneSlot(bHeld); }
		bool IsHeld() const { return bHeld; }

	private:
		const std::atomic<bool>* CancelFlag = nullptr;
		bool bHeld = false;
	};
};
