#include "Jobs/TeskuJobManager.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/ScopeLock.h"
#include "TeskuLog.h"

/** One job's thread: runs the work, then lets the manager know the thread is free. */
class FTeskuJobManager::FJobRunnable final : public FRunnable
{
public:
	FJobRunnable(FTeskuJobManager& InManager, const TSharedRef<FTeskuJob>& InJob, FWork&& InWork)
		: Manager(InManager), Job(InJob), Work(MoveTemp(InWork)) {}
	~FJobRunnable() override { delete Thread; }

	uint32 Run() override
	{
		Manager.RunJob(Job, Work);
		// What the work captured goes now, not when the game thread gets to the finalization.
		Work = nullptr;
		Manager.RunningThreads.fetch_sub(1);
		return 0;
	}

	void Exit() override { bExited.store(true); }

	/** Set once the runnable is done with; the thread only returns after it. */
	std::atomic<bool> bExited{false};

	FTeskuJobManager& Manager;
	TSharedRef<FTeskuJob> Job;
	FWork Work;
	FRunnableThread* Thread = nullptr;
};

namespace Tesku::Private::JobManager
{
	/** Job threads finalized before they were joined, each asked on later passes whether it has ended and joined then. Game thread. */
	TArray<TFunction<bool()>>& EndingThreads()
	{
		static TArray<TFunction<bool()>> Ending;
		return Ending;
	}

	/** Keeps TryJoin (true once it has joined its thread) until it joins, asking it at each pass of the loop. */
	void JoinOnceEnded(TFunction<bool()> TryJoin)
	{
		TArray<TFunction<bool()>>& Ending = EndingThreads();
		Ending.Add(MoveTemp(TryJoin));
		// The ticker goes only once the list is empty, so one is running whenever the list held something before.
		if (Ending.Num() > 1) { return; }
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuJobThreads"), 0.0f, [](float)
			{
				TArray<TFunction<bool()>>& Threads = EndingThreads();
				Threads.RemoveAll([](const TFunction<bool()>& Join) { return Join(); });
				return !Threads.IsEmpty();
			});
	}
}

FTeskuJobManager& FTeskuJobManager::Get()
{
	// Never destroyed: job threads and queued finalizations may still reach it at process exit.
	static FTeskuJobManager* Instance = new FTeskuJobManager();
	return *Instance;
}

TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> FTeskuJobManager::Start(const FString& Kind, const TSharedPtr<FJsonObject>& Params,
	FName BusyKey, const FString& BusyMessage, const FString& InitialMessage, FWork Work, FJobCallback OnFinish, FJobCallback OnCancel)
{
	checkf(IsInGameThread(), TEXT("FTeskuJobManager::Start must be called on the game thread."));
	if (!Work)
	{
		return MakeError(FTeskuError::Internal(TEXT("A job needs a function to run.")));
	}

	TSharedRef<FTeskuJob> Job = MakeShared<FTeskuJob>(Kind, Params, BusyKey, BusyMessage);
	{
		FScopeLock ScopeLock(&Lock);
		if (RunningThreads.load() >= MaxRunningJobs)
		{
			return MakeError(FTeskuError::Busy(FString::Printf(
				TEXT("Too many jobs are running (%d at most). Wait for some to finish or cancel them, then try again."), MaxRunningJobs)));
		}
		if (!BusyKey.IsNone())
		{
			for (const auto& Pair : Jobs)
			{
				const FTeskuJob& Other = *Pair.Value.Job;
				if (Other.BusyKey == BusyKey && Other.bHoldsBusyKey.load())
				{
					// The holder's own text tells the caller what is in the way.
					return MakeError(FTeskuError::Busy(Other.BusyMessage.IsEmpty() ? FString(TEXT("Another run is already in progress.")) : Other.BusyMessage));
				}
			}
		}
		// Ids are short; one that names a job still in the table is drawn again.
		while (Jobs.Contains(Job->Id))
		{
			Job = MakeShared<FTeskuJob>(Kind, Params, BusyKey, BusyMessage);
		}
		Job->SetMessage(InitialMessage);
		if (!BusyKey.IsNone())
		{
			Job->bHoldsBusyKey.exchange(true);
		}
		Job->SetStatus(ETeskuJobStatus::Running);
		Job->SetStartedAt(FDateTime::UtcNow());
		Jobs.Add(Job->Id, FJobEntry{Job, MoveTemp(OnFinish), MoveTemp(OnCancel)});
	}

	UE_LOG(LogTesku, Verbose, TEXT("Job %s (%s) started"), *Job->Id, *Kind);
	if (!StartThread(Job, MoveTemp(Work)))
	{
		// Running the work here instead would block the game thread, or end the process.
		UE_LOG(LogTesku, Warning, TEXT("Job %s (%s) failed: no thread could be started for it"), *Job->Id, *Kind);
		Job->Conclude(MakeError(FTeskuError::Service(TEXT("No thread could be started for this job; the system has too many threads running."), TEXT("no_thread"))));
		AsyncTask(ENamedThreads::GameThread, [this, Job]() { Finalize(Job); });
	}

	OnChanged.Broadcast();
	return MakeValue(Job);
}

bool FTeskuJobManager::StartThread(const TSharedRef<FTeskuJob>& Job, FWork&& Work)
{
	TSharedPtr<FJobRunnable> Runnable = MakeShared<FJobRunnable>(*this, Job, MoveTemp(Work));
	{
		FScopeLock ScopeLock(&Lock);
		Jobs.FindChecked(Job->Id).Runnable = Runnable;
	}
	RunningThreads.fetch_add(1);
	const FString ThreadName = FString::Printf(TEXT("TeskuJob-%s"), *Job->Kind);
	FRunnableThread* Thread = FRunnableThread::Create(Runnable.Get(), *ThreadName);
	if (!Thread)
	{
		RunningThreads.fetch_sub(1);
		FScopeLock ScopeLock(&Lock);
		Jobs.FindChecked(Job->Id).Runnable.Reset();
		return false;
	}
	FScopeLock ScopeLock(&Lock);
	Runnable->Thread = Thread;
	return true;
}

void FTeskuJobManager::RunJob(const TSharedRef<FTeskuJob>& Job, const FWork& Work)
{
	FTeskuJobContext Context(Job);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Work(Context);
	const ETeskuJobStatus Status = Job->Conclude(MoveTemp(Answer));
	UE_LOG(LogTesku, Verbose, TEXT("Job %s (%s) ended %s"), *Job->Id, *Job->Kind, ToString(Status));
	AsyncTask(ENamedThreads::GameThread, [this, Job]() { Finalize(Job); });
}

void FTeskuJobManager::Finalize(const TSharedRef<FTeskuJob>& Job)
{
	checkf(IsInGameThread(), TEXT("FTeskuJobManager::Finalize must run on the game thread."));
	Job->bHoldsBusyKey.exchange(false);

	FJobCallback OnFinish;
	TSharedPtr<FJobRunnable> Runnable;
	{
		FScopeLock ScopeLock(&Lock);
		if (FJobEntry* Entry = Jobs.Find(Job->Id))
		{
			Runnable = MoveTemp(Entry->Runnable);
			if (!Job->bDetached.load())
			{
				OnFinish = Entry->OnFinish;
			}
			// Nothing calls them after this; let go of what they hold.
			Entry->OnFinish = nullptr;
			Entry->OnCancel = nullptr;
		}
	}
	// The work has answered, so its thread is ending; it is joined on a later pass of the loop, a pass after it was seen done with
	// its runnable. Joining it here would hold the game thread until the thread is scheduled again (on a busy machine, for over
	// 100 ms), and so would joining it at once after its runnable's last call, while it still leaves the thread registry.
	if (Runnable)
	{
		Tesku::Private::JobManager::JoinOnceEnded([Runnable = MoveTemp(Runnable), bSeenExited = false]() mutable
			{
				if (!bSeenExited)
				{
					bSeenExited = Runnable->bExited.load();
					return false;
				}
				Runnable.Reset();
				return true;
			});
	}
	if (OnFinish)
	{
		OnFinish(*Job);
	}

	RecordFailure(*Job);
	OnChanged.Broadcast();
	Job->bFinalized.exchange(true);
	Job->FinalizedEvent->Trigger();
	PruneHistory();
}

TValueOrError<void, FTeskuError> FTeskuJobManager::Cancel(const FString& JobId)
{
	TSharedPtr<FTeskuJob> Job;
	FJobCallback OnCancel;
	{
		FScopeLock ScopeLock(&Lock);
		if (const FJobEntry* Entry = Jobs.Find(JobId))
		{
			Job = Entry->Job;
			OnCancel = Entry->OnCancel;
		}
	}
	if (!Job.IsValid())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("No job %s. Finished jobs are forgotten after a while."), *JobId), TEXT("unknown_job")));
	}
	if (!Job->RequestCancel())
	{
		return MakeValue();
	}
	if (OnCancel)
	{
		const TSharedRef<FTeskuJob> CancelledJob = Job.ToSharedRef();
		if (IsInGameThread())
		{
			OnCancel(*CancelledJob);
		}
		else
		{
			AsyncTask(ENamedThreads::GameThread, [CancelledJob, OnCancel = MoveTemp(OnCancel)]() { OnCancel(*CancelledJob); });
		}
	}
	NotifyChanged();
	return MakeValue();
}

TSharedPtr<FTeskuJob> FTeskuJobManager::Find(const FString& JobId) const
{
	FScopeLock ScopeLock(&Lock);
	const FJobEntry* Entry = Jobs.Find(JobId);
	return Entry ? TSharedPtr<FTeskuJob>(Entry->Job) : TSharedPtr<FTeskuJob>();
}

TArray<TSharedRef<FTeskuJob>> FTeskuJobManager::List(bool bActiveOnly) const
{
	TArray<TSharedRef<FTeskuJob>> Found;
	{
		FScopeLock ScopeLock(&Lock);
		for (const auto& Pair : Jobs)
		{
			if (!bActiveOnly || !Pair.Value.Job->IsTerminal())
			{
				Found.Add(Pair.Value.Job);
			}
		}
	}
	Found.Sort([](const TSharedRef<FTeskuJob>& A, const TSharedRef<FTeskuJob>& B) { return A->CreatedAt < B->CreatedAt; });
	return Found;
}

TSharedPtr<FTeskuJob> FTeskuJobManager::FindBusy(FName BusyKey) const
{
	if (BusyKey.IsNone())
	{
		return nullptr;
	}
	FScopeLock ScopeLock(&Lock);
	for (const auto& Pair : Jobs)
	{
		if (Pair.Value.Job->BusyKey == BusyKey && Pair.Value.Job->bHoldsBusyKey.load())
		{
			return Pair.Value.Job;
		}
	}
	return nullptr;
}

bool FTeskuJobManager::IsBusy(FName BusyKey, FString* OutMessage) const
{
	if (BusyKey.IsNone())
	{
		return false;
	}
	FScopeLock ScopeLock(&Lock);
	for (const auto& Pair : Jobs)
	{
		const FTeskuJob& Job = *Pair.Value.Job;
		if (Job.BusyKey == BusyKey && Job.bHoldsBusyKey.load())
		{
			if (OutMessage)
			{
				*OutMessage = Job.BusyMessage;
			}
			return true;
		}
	}
	return false;
}

void FTeskuJobManager::NotifyChanged()
{
	if (IsInGameThread())
	{
		OnChanged.Broadcast();
	}
	else
	{
		AsyncTask(ENamedThreads::GameThread, [this]() { OnChanged.Broadcast(); });
	}
}
