#include "Jobs/TeskuJobManager.h"

#include "Async/Async.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/ScopeLock.h"
#include "TeskuLog.h"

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

	const FString ThreadName = FString::Printf(TEXT("TeskuJob-%s"), *Kind);
	UE_LOG(LogTesku, Verbose, TEXT("Job %s (%s) started"), *Job->Id, *Kind);
	Async(EAsyncExecution::Thread, [this, Job, ThreadName, Work = MoveTemp(Work)]()
		{
			FPlatformProcess::SetThreadName(*ThreadName);
			RunJob(Job, Work);
		});

	OnChanged.Broadcast();
	return MakeValue(Job);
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
	{
		FScopeLock ScopeLock(&Lock);
		if (FJobEntry* Entry = Jobs.Find(Job->Id))
		{
			if (!Job->bDetached.load())
			{
				OnFinish = Entry->OnFinish;
			}
			// Nothing calls them after this; let go of what they hold.
			Entry->OnFinish = nullptr;
			Entry->OnCancel = nullptr;
		}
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
