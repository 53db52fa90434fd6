// Package file bytes read or written on a worker while the game thread keeps the engine loop
// running, for files large enough that doing it in place would hold the loop. What touches objects
// stays on the game thread, in steps with passes of the loop between them where it is long; a call
// still returns only once its work is done.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

namespace UE::CoreUObject::Private
{
	/**
	 * True when file work of this many bytes goes to a worker: on the game thread, outside an open
	 * undo step (the loop's passes could let another caller's edits into it) and outside a load.
	 */
	bool ShouldWorkInBackground(int64 Bytes);
	/** Runs Work on a worker thread and runs engine-loop passes until it has ended. */
	void RunWhileLoopRuns(TFunction<void()> Work);
	/** A file write waiting to be begun on a worker (see QueueFileWrite). */
	struct FQueuedFileWrite;
	/**
	 * Game thread: queues a write of the file through Write, begun by WriteQueuedFilesWhileLoopRuns. A
	 * write of the same file asked for before it ends (of either kind, see WaitForFileWrite) begins the
	 * queued one first and lands after it. Bytes is the file's size, for the order of the writes.
	 */
	TSharedRef<FQueuedFileWrite> QueueFileWrite(const FString& Filename, int64 Bytes, TFunction<bool()> Write);
	/**
	 * Begins each of the queued writes not begun yet, the largest first, each on a worker of its own,
	 * and runs engine-loop passes, at least one, until all of them have ended.
	 */
	void WriteQueuedFilesWhileLoopRuns(const TArray<TSharedRef<FQueuedFileWrite>>& Writes);
	/** Whether the queued write, once ended, wrote its file. */
	bool IsQueuedFileWritten(const FQueuedFileWrite& Write);
	/**
	 * Game thread: begins a queued write of the file and runs passes until no worker is writing it any
	 * more; elsewhere it does nothing.
	 */
	void WaitForFileWrite(const FString& Filename);

	/**
	 * Splits long work of the game thread into steps with passes of the engine loop between them, when
	 * the loop may run where it is made (see CanRunLoopWhileWorking); elsewhere it never runs a pass.
	 */
	class FGameThreadSteps
	{
	public:
		FGameThreadSteps();
		bool IsEnabled() const { return bEnabled; }
		/** True when the step has had its time and a pass is due. */
		bool IsDue() const;
		/** Runs one pass of the loop and begins the next step. */
		void Pass();
		/**
		 * Runs Work on a worker and waits for it, running a pass each time the step has had its time:
		 * work that ends within the step runs no pass at all. BeforeFirstPass readies the caller for
		 * the loop; when it answers false no pass runs. Answers what it answered (true without a pass).
		 */
		bool RunOnWorker(TFunction<void()> Work, TFunctionRef<bool()> BeforeFirstPass);
		int32 GetPassCount() const { return Passes; }

	private:
		bool bEnabled = false;
		double StepStart = 0.0;
		double StepSeconds = 0.0;
		int32 Passes = 0;
	};
}
