// FTeskuRunQueue: runs that wait for a busy key instead of being refused. Each key has a line; a
// line starts its oldest run when the key is free, one run at a time, and is held after its
// running job was cancelled with runs behind it. Game thread only; nothing is kept on disk.
#pragma once

#include "CoreMinimal.h"
#include "Services/TeskuDroppedRun.h"
#include "Services/TeskuQueuedRun.h"
#include "TeskuError.h"

class FJsonObject;

class TESKUCORE_API FTeskuRunQueue
{
public:
	/** Waiting runs over all keys. */
	static constexpr int32 MaxQueued = 50;
	/** Dropped runs kept, newest last. */
	static constexpr int32 MaxDropped = 10;

	static FTeskuRunQueue& Get();

	/** Raised after every change of the queue. */
	FSimpleMulticastDelegate OnChanged;

	/** Gives the run its id and time and appends it; starts nothing. Needs a starter and a key. */
	TValueOrError<FTeskuQueuedRun, FTeskuError> Add(FTeskuQueuedRun Run);
	/** Starts, in each free and unheld line, its first run (after any that fail to start). Does
	 *  nothing off the game thread, while pumping, or with nothing waiting. */
	void Pump();
	/** Removes the waiting run with that id (any letter case). */
	bool Remove(const FString& Id);
	/** Removes every waiting run of the key, or of every key for None; answers how many. */
	int32 Clear(FName BusyKey);
	void ClearDropped();
	/** Holds a key's line; None does nothing. */
	void Hold(FName BusyKey);
	/** Releases the key's hold, or every hold for None, then pumps. */
	void Resume(FName BusyKey);
	/** Empties the runs, the dropped list and the holds; ids go on counting. */
	void Reset();

	bool IsHeld(FName BusyKey) const;
	int32 CountFor(FName BusyKey) const;
	/** 1-based place in its key's line; 0 when no run waits with that id. */
	int32 PositionOf(const FString& Id) const;
	/** The waiting runs' credits, those not estimated counting 0. */
	int32 TotalCredits() const;
	const TArray<FTeskuQueuedRun>& List() const { return Runs; }
	const TArray<FTeskuDroppedRun>& Dropped() const { return DroppedRuns; }
	/** {"queued", "total_credits", "held", "dropped"}. */
	TSharedPtr<FJsonObject> StateJson() const;

private:
	FTeskuRunQueue() = default;
	FTeskuRunQueue(const FTeskuRunQueue&) = delete;
	FTeskuRunQueue& operator=(const FTeskuRunQueue&) = delete;

	/** Subscribes once to the job manager's changes, which move the lines on. */
	void Bind();
	void Changed();
	/** Whether the key's last ended job was cancelled while its runs waited (and held it not yet). */
	bool CancelHolds(FName BusyKey);
	/** The first waiting run of the key, or INDEX_NONE. */
	int32 FirstOf(FName BusyKey) const;
	/** Tells each run that left the line without starting. */
	static void NotifyLeft(TArray<FTeskuQueuedRun>& Left, const FString& Reason);

	TArray<FTeskuQueuedRun> Runs;
	TArray<FTeskuDroppedRun> DroppedRuns;
	TSet<FName> HeldKeys;
	/** Per key, the cancelled job that last held it, so one cancel never holds twice. */
	TMap<FName, FString> HoldingJobIds;
	FDelegateHandle JobsChangedHandle;
	bool bPumping = false;
	int32 NextId = 1;
};
