// FTeskuJobWait: a caller that blocks until a job is finalized. On the game thread it keeps the
// engine loop running meanwhile (its tasks, tickers and hooks), so the job's own hops there
// proceed and the editor stays responsive.
#pragma once

#include "CoreMinimal.h"
#include "Jobs/TeskuJobManager.h"

class FTeskuJob;

struct TESKUCORE_API FTeskuJobWait
{
	/** Waits up to TimeoutSeconds (0 or less, or NaN: not at all); true when the job is finalized. */
	static bool UntilFinalized(FTeskuJob& Job, double TimeoutSeconds);
	/** On the game thread, one pass of the engine loop: a caller that waits, or works in steps,
	 *  runs it between them. Elsewhere it does nothing. */
	static void Pass();
	/** Game thread: how many passes are running now, one inside another (0 outside any wait). */
	static int32 PassDepth();
	/** Game thread: starts Work as a job of that kind and waits for it to end with the loop
	 *  running, cancelling it when the editor is asked to close. The ended job; the manager's
	 *  refusal when it could not start. */
	/** Game thread: waits for a started job to end with the loop running, cancelling it when the
	 *  editor is asked to close. */
	static void UntilEnded(FTeskuJob& Job);
	static TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartAndWait(const FString& Kind, const TSharedPtr<FJsonObject>& Params,
		const FString& InitialMessage, FTeskuJobManager::FWork Work);
	/**
	 * Work whose answer the caller needs before it goes on, run through StartAndWait: its result,
	 * its error, or the Cancelled error when the job was cancelled. Work reports progress and looks
	 * at the cancel flag through its context. Off the game thread, or when no job can start or get
	 * a thread, Work runs on the caller's thread under a context of its own.
	 */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work);
	/** As RunAndWait, and runs WhileItRuns once on the caller: once the job is started and before the
	 *  loop first runs, so it may read what a loop pass could change; before Work where Work runs on
	 *  the caller. */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work,
		TFunctionRef<void()> WhileItRuns);

	FTeskuJobWait& operator=(const FTeskuJobWait&) { return *this; }
	FTeskuJobWait& operator=(FTeskuJobWait&&) { return *this; }

private:
	/** StartAndWait, running WhileItRuns between the start and the wait. */
	static TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> StartThenWait(const FString& Kind, const TSharedPtr<FJsonObject>& Params,
		const FString& InitialMessage, FTeskuJobManager::FWork Work, TFunctionRef<void()> WhileItRuns);
};
