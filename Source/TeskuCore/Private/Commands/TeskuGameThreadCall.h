// FTeskuGameThreadCall: the state one caller shares with the task it posted to the game thread.
// Whether the task runs is decided once, by whichever side first moves the phase out of Pending:
// the task (Started: it runs, and the caller waits for its answer however long it takes) or the
// caller whose wait ran out (Abandoned: the task does nothing when it comes up).
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "Commands/TeskuCommand.h"

class FTeskuGameThreadCall
{
public:
	FTeskuGameThreadCall();

	/** Game thread: true when the call was still pending and is now started. */
	bool TryStart();
	/** Caller: true when the call was still pending and is now abandoned. */
	bool TryAbandon();
	/** Stores the answer and wakes the caller. */
	void Complete(FTeskuCommandResult&& Answer);
	/** Waits up to Milliseconds (MAX_uint32: no limit) for the answer; true when it is there. */
	bool WaitForAnswer(uint32 Milliseconds);
	/** Moves the stored answer out; only after WaitForAnswer said true. */
	FTeskuCommandResult TakeAnswer();

	/** The wait of a time-out in seconds: rounded to 100 ns ticks, cut to milliseconds, 0 for none,
	 *  MAX_uint32 (no limit) from about 49.7 days up. */
	static uint32 TimeoutMilliseconds(double TimeoutSeconds);

private:
	enum class EPhase : uint8
	{
		Pending,
		Started,
		Abandoned,
	};

	bool MoveFromPending(EPhase To);

	std::atomic<EPhase> Phase{EPhase::Pending};
	FEventRef AnswerReady;
	FCriticalSection AnswerLock;
	TOptional<FTeskuCommandResult> Answer;
};
