/*
 * Passes one command's answer from the game thread to a waiting caller. A single atomic move out
 * of Pending settles who wins; the answer then crosses under a lock, and an event announces it.
 */
#include "TeskuGameThreadCall.h"

#include <cmath>
#include "Misc/ScopeLock.h"

FTeskuGameThreadCall::FTeskuGameThreadCall()
	: AnswerReady(EEventMode::ManualReset)
{
}

bool FTeskuGameThreadCall::MoveFromPending(EPhase To)
{
	EPhase Expected = EPhase::Pending;
	// The strong form never fails spuriously, so false means the phase had already left Pending.
	return Phase.compare_exchange_strong(Expected, To, std::memory_order_acq_rel);
}

bool FTeskuGameThreadCall::TryStart()
{
	return MoveFromPending(EPhase::Started);
}

bool FTeskuGameThreadCall::TryAbandon()
{
	return MoveFromPending(EPhase::Abandoned);
}

void FTeskuGameThreadCall::Complete(FTeskuCommandResult&& InAnswer)
{
	{
		FScopeLock ScopeLock(&AnswerLock);
		Answer.Emplace(MoveTemp(InAnswer));
	}
	// Triggered after the answer is stored, so a woken caller finds it.
	AnswerReady->Trigger();
}

bool FTeskuGameThreadCall::WaitForAnswer(uint32 Milliseconds)
{
	return AnswerReady->Wait(Milliseconds);
}

FTeskuCommandResult FTeskuGameThreadCall::TakeAnswer()
{
	FScopeLock ScopeLock(&AnswerLock);
	FTeskuCommandResult Taken = MoveTemp(Answer.GetValue());
	Answer.Reset();
	return Taken;
}

uint32 FTeskuGameThreadCall::TimeoutMilliseconds(double TimeoutSeconds)
{
	// Written as a negation so that NaN also gives 0.
	if (!(TimeoutSeconds > 0.0))
	{
		return 0;
	}
	const double Ticks = std::floor(TimeoutSeconds * 10000000.0 + 0.5);
	const double Milliseconds = std::floor(Ticks / 10000.0);
	return Milliseconds >= (double)MAX_uint32 ? MAX_uint32 : (uint32)Milliseconds;
}
