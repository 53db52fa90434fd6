// What the manager keeps of finished jobs: the trimmed history and the failure journal.
#include "Jobs/TeskuJobManager.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"

// PruneHistory caps each of these kinds separately, so a run of them can't push other jobs out of
// the history.
bool FTeskuJobManager::IsBackgroundKind(const FString& Kind)
{
	// FString keys compare without regard to case.
	static const TSet<FString> Kinds = {
		TEXT("refresh_credits"), TEXT("refresh_pricing"), TEXT("check_update"), TEXT("load_thumbnails"), TEXT("library_thumbnails"),
		TEXT("refresh_capabilities"), TEXT("list_studio_projects"), TEXT("refresh_asset"), TEXT("find_local"), TEXT("find_in_library"),
		TEXT("load_all_assets"), TEXT("load_more_assets"), TEXT("open_project"), TEXT("palette_search"), TEXT("blockout_search"),
		TEXT("mint_watch"), TEXT("sync_projects"), TEXT("ensure_default_project"), TEXT("collision_hulls"), TEXT("model_geometry"),
		TEXT("import_geometry"),
	};
	return Kinds.Contains(Kind);
}

// A finished watch that reimported something, or failed to, is exempt from the cap on its kind. It
// still counts towards HistoryLimit.
bool FTeskuJobManager::IsNoteworthy(const FTeskuJob& Job)
{
	if (!Job.Kind.Equals(TEXT("mint_watch"), ESearchCase::IgnoreCase) || !Job.IsTerminal())
	{
		return false;
	}
	const TSharedPtr<FJsonObject> Result = Job.GetResult();
	if (!Result.IsValid())
	{
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	if (Result->TryGetArrayField(TEXT("reimported"), Items) && Items->Num() > 0)
	{
		return true;
	}
	return Result->TryGetArrayField(TEXT("failed"), Items) && Items->Num() > 0;
}

// Trims in two steps: first each background kind to its newest BackgroundKindLimit jobs, then all
// that remain to HistoryLimit. Were the first limit 2, five finished check_update jobs would leave
// the newest two to compete for the history. Jobs not yet finalized are left alone, because
// Finalize still needs their entry for its callback and thread.
void FTeskuJobManager::PruneHistory()
{
	// The finish time is read once per job, so the sort compares fixed values and takes no job
	// locks.
	struct FFinished
	{
		TSharedRef<FTeskuJob> Job;
		TOptional<FDateTime> FinishedAt;
	};

	// Job locks are taken inside this one, here and in Start and List, so a job must not call the
	// manager while holding its own.
	FScopeLock ScopeLock(&Lock);
	TArray<FFinished> Finished;
	for (const auto& Pair : Jobs)
	{
		if (Pair.Value.Job->bFinalized.load())
		{
			Finished.Add(FFinished{Pair.Value.Job, Pair.Value.Job->GetFinishedAt()});
		}
	}
	// Newest first; a job without a finish time counts as the oldest.
	Finished.Sort([](const FFinished& A, const FFinished& B)
		{
			if (!A.FinishedAt.IsSet() || !B.FinishedAt.IsSet())
			{
				// Two jobs without a time compare as equal, as a strict ordering requires.
				return A.FinishedAt.IsSet() && !B.FinishedAt.IsSet();
			}
			return B.FinishedAt.GetValue() < A.FinishedAt.GetValue();
		});

	TMap<FString, int32> PerKind;
	TArray<FString> Kept;
	for (const FFinished& Each : Finished)
	{
		const FTeskuJob& Job = *Each.Job;
		if (IsBackgroundKind(Job.Kind) && !IsNoteworthy(Job))
		{
			int32& Count = PerKind.FindOrAdd(Job.Kind);
			if (++Count > BackgroundKindLimit)
			{
				// Finished holds its own reference, so Job stays valid after its entry is gone.
				Jobs.Remove(Job.Id);
				continue;
			}
		}
		Kept.Add(Job.Id);
	}
	// Kept is still newest first, so what lies past the limit is the oldest.
	for (int32 Index = HistoryLimit; Index < Kept.Num(); ++Index)
	{
		Jobs.Remove(Kept[Index]);
	}
}

// Writes a journal record for a failed or cancelled job; no provider, or an empty folder, turns
// the journal off. Finalize calls this before it sets bFinalized, so whoever waits for that flag
// finds the attempt already made.
void FTeskuJobManager::RecordFailure(const FTeskuJob& Job)
{
	const ETeskuJobStatus Status = Job.GetStatus();
	if ((Status != ETeskuJobStatus::Failed && Status != ETeskuJobStatus::Cancelled) || !FailureDirProvider)
	{
		return;
	}
	const FString Folder = FailureDirProvider();
	if (Folder.IsEmpty())
	{
		return;
	}

	// One snapshot feeds the whole record, so error, details, times and log match.
	const TSharedPtr<FJsonObject> Snapshot = Job.Snapshot(0, true);
	auto Field = [&Snapshot](const TCHAR* Name) -> TSharedPtr<FJsonValue>
	{
		const TSharedPtr<FJsonValue> Value = Snapshot->TryGetField(Name);
		return Value.IsValid() ? Value : MakeShared<FJsonValueNull>();
	};

	TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetStringField(TEXT("recorded_at"), FDateTime::UtcNow().ToIso8601());
	Record->SetStringField(TEXT("addon_version"), FTeskuVersion::Get());
	Record->SetStringField(TEXT("engine_version"), FTeskuVersion::Engine());
	Record->SetStringField(TEXT("host"), TEXT("unreal"));
	Record->SetStringField(TEXT("job_id"), Job.Id);
	Record->SetStringField(TEXT("kind"), Job.Kind);
	Record->SetStringField(TEXT("status"), ToString(Status));
	for (const TCHAR* Name : {TEXT("error"), TEXT("error_code"), TEXT("params"), TEXT("details"), TEXT("started_at"), TEXT("finished_at")})
	{
		Record->SetField(Name, Field(Name));
	}
	TArray<TSharedPtr<FJsonValue>> Tail;
	const TArray<TSharedPtr<FJsonValue>>* Lines = nullptr;
	if (Snapshot->TryGetArrayField(TEXT("log"), Lines))
	{
		// Takes the last FailureLogTail lines: with 120 lines and a tail of 50 it would start at
		// 70. A shorter log goes in whole.
		for (int32 Index = FMath::Max(0, Lines->Num() - FailureLogTail); Index < Lines->Num(); ++Index)
		{
			Tail.Add((*Lines)[Index]);
		}
	}
	Record->SetArrayField(TEXT("log_tail"), Tail);

	// A failed write is only logged, so the finalization goes on.
	if (FTeskuDiagnostics::Append(Folder, Record, FTeskuDiagnostics::Keep).IsEmpty())
	{
		UE_LOG(LogTesku, Warning, TEXT("Could not record job %s in %s"), *Job.Id, *Folder);
	}
}
