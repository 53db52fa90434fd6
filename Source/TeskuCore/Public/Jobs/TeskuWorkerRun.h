// FTeskuWorkerRun: long work that a game-thread caller needs the answer of before it goes on,
// run on a job worker while the game thread keeps its engine loop running. What reads or writes
// engine objects stays with the caller, before and after; only the work itself moves.
#pragma once

#include "CoreMinimal.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FJsonObject;

struct TESKUCORE_API FTeskuWorkerRun
{
	/** How often the waiting game thread looks whether the editor is closing. */
	static constexpr double ExitCheckSeconds = 0.25;

	/**
	 * Runs Work as a job of the kind and answers what it answered: its result, its error, or the
	 * Cancelled error when the job was cancelled (the editor closing meanwhile cancels it). Work
	 * reports progress and looks at the cancel flag through its context. Off the game thread, or
	 * when no job can start, Work runs on the caller's thread under a context of its own.
	 */
	static TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunAndWait(const FString& Kind, const FString& InitialMessage, FTeskuJobManager::FWork Work);

	/** On the game thread: waits until the job is finalized, cancelling it once when the editor is asked to exit. */
	static void WaitOrCancelOnExit(FTeskuJob& Job);
};
