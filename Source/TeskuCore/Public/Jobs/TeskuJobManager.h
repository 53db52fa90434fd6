// FTeskuJobManager: the process-wide owner of background jobs. It runs each job's work on a
// thread of its own under an optional busy key, lets callers cancel or abandon jobs, finishes
// every job on the game thread (finish callback, failure journal, change notification), keeps a
// bounded history and detaches whatever still runs at shut-down.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Jobs/TeskuJob.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;

class TESKUCORE_API FTeskuJobManager
{
public:
	/** The work of a job: its result object or an error. */
	using FWork = TFunction<TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>(FTeskuJobContext&)>;
	using FJobCallback = TFunction<void(const FTeskuJob&)>;

	/** Finalized jobs kept at most. */
	static constexpr int32 HistoryLimit = 50;
	/** How long shut-down waits for all unfinished jobs together. */
	static constexpr double DetachWaitSeconds = 2.0;
	/** Log lines a failure record carries. */
	static constexpr int32 FailureLogTail = 15;
	/** Quiet background jobs of one kind kept in the history. */
	static constexpr int32 BackgroundKindLimit = 3;
	/** Job threads alive at once, process-wide; a start past it is refused as busy, so callers
	 *  that loop cannot run the process out of threads. */
	static constexpr int32 MaxRunningJobs = 64;

	static FTeskuJobManager& Get();

	/** The failure journal's folder; unbound or empty means no failure records. Bound on the
	 *  game thread by the core commands; read on the game thread. */
	TFunction<FString()> FailureDirProvider;
	/** Raised on the game thread when jobs start, are cancelled or abandoned, and end. */
	FSimpleMulticastDelegate OnChanged;

	/** Game thread only. Refuses a busy key that another job holds, and any start while
	 *  MaxRunningJobs job threads run (Busy errors). A job whose thread cannot be started fails
	 *  ("no_thread") and is finalized as usual; its work never runs on the caller's thread. */
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Start(const FString& Kind, const TSharedPtr<FJsonObject>& Params, FName BusyKey,
		const FString& BusyMessage, const FString& InitialMessage, FWork Work, FJobCallback OnFinish = nullptr, FJobCallback OnCancel = nullptr);
	/** Asks a job to stop; a job that has ended is left as it is. "unknown_job" when the id is not known. */
	TValueOrError<void, FTeskuError> Cancel(const FString& JobId);
	/** Gives up on every job under the key, which is free at once; answers how many. None matches nothing. */
	int32 Abandon(FName BusyKey);
	/** Shut-down, game thread: detaches every unfinished job, then waits up to DetachWaitSeconds in all. */
	void DetachAll();

	TSharedPtr<FTeskuJob> Find(const FString& JobId) const;
	/** Oldest first; only the jobs that have not ended when bActiveOnly. */
	TArray<TSharedRef<FTeskuJob>> List(bool bActiveOnly) const;
	/** True when a job holds the key; its busy message goes to OutMessage when given. */
	bool IsBusy(FName BusyKey, FString* OutMessage = nullptr) const;
	/** The job holding the key; null when none does (or for None). */
	TSharedPtr<FTeskuJob> FindBusy(FName BusyKey) const;
	/** Job threads whose work has not ended yet. */
	int32 NumRunningThreads() const { return RunningThreads.load(); }

	/** The quiet kinds that the history trims to BackgroundKindLimit each (any letter case). */
	static bool IsBackgroundKind(const FString& Kind);
	/** A mint-watch job that re-imported or failed something: shown although its kind is quiet. */
	static bool IsNoteworthy(const FTeskuJob& Job);

private:
	class FJobRunnable;

	struct FJobEntry
	{
		TSharedRef<FTeskuJob> Job;
		FJobCallback OnFinish;
		FJobCallback OnCancel;
		/** The job's thread and its body; released once the job is finalized. */
		TSharedPtr<FJobRunnable> Runnable;
	};

	FTeskuJobManager() = default;
	FTeskuJobManager(const FTeskuJobManager&) = delete;
	FTeskuJobManager& operator=(const FTeskuJobManager&) = delete;

	void RunJob(const TSharedRef<FTeskuJob>& Job, const FWork& Work);
	/** Starts the job's thread; false when none could be started. */
	bool StartThread(const TSharedRef<FTeskuJob>& Job, FWork&& Work);
	void Finalize(const TSharedRef<FTeskuJob>& Job);
	bool Orphan(FTeskuJob& Job);
	void NotifyChanged();
	void PruneHistory();
	void RecordFailure(const FTeskuJob& Job);

	mutable FCriticalSection Lock;
	TMap<FString, FJobEntry> Jobs;
	std::atomic<int32> RunningThreads{0};
};
