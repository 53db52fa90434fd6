// Submission: a batch request checked whole, its dependencies resolved, its items validated by the
// stage operations, then stored and answered at once, once per request id; and what a failed run
// submission does to its item.
#include "Async/Async.h"
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFailure.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTLS.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeExit.h"
#include "Misc/Timespan.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

namespace
{
	FTeskuError Invalid(const FString& Message) { return FTeskuError::Service(Message, TEXT("invalid_batch")); }

	/** How often a submission looks whether another one of its request id has ended. */
	constexpr float PendingRequestPollSeconds = 0.001f;

	FString Listed(const TArray<FString>& Names) { return FString::Join(Names, TEXT("', '")); }

	int32 PositionOf(const TArray<FString>& Names, const FString& Name)
	{
		for (int32 Index = 0; Index < Names.Num(); ++Index)
		{
			if (Names[Index] == Name) { return Index; }
		}
		return INDEX_NONE;
	}

	/** Members of an item request that the engine keeps to itself; the rest is the item's spec. */
	bool IsEngineMember(const FString& Name)
	{
		return Name == TEXT("key") || Name == TEXT("depends_on") || Name == TEXT("review") || Name == TEXT("stop_at");
	}

	/** Depth-first from Id; true when it meets an id on the current path. */
	bool HasCycle(const FString& Id, const TMap<FString, TArray<FString>>& Edges, TSet<FString>& OnPath, TSet<FString>& Finished)
	{
		if (Finished.Contains(Id)) { return false; }
		if (OnPath.Contains(Id)) { return true; }
		OnPath.Add(Id);
		if (const TArray<FString>* Next = Edges.Find(Id))
		{
			for (const FString& Other : *Next)
			{
				if (HasCycle(Other, Edges, OnPath, Finished)) { return true; }
			}
		}
		OnPath.Remove(Id);
		Finished.Add(Id);
		return false;
	}
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::SubmittedFor(const FString& RequestId) const
{
	AwaitLoad();
	if (RequestId.IsEmpty()) { return nullptr; }
	FTeskuBatchLockScope Guard(Lock);
	for (const TPair<FString, TSharedPtr<FJsonObject>>& Entry : BatchTable)
	{
		if (Str(Entry.Value, TEXT("request_id")) != RequestId) { continue; }
		TSharedPtr<FJsonObject> Answer = Summary(Entry.Value);
		Answer->SetBoolField(TEXT("deduplicated"), true);
		return Answer;
	}
	return nullptr;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::BuildBatch(const TSharedPtr<FJsonObject>& Request, const TFunctionRef<void()>& Step) const
{
	const TArray<TSharedPtr<FJsonValue>> Requested = Arr(Request, TEXT("items"));
	if (Requested.Num() == 0) { return MakeError(Invalid(TEXT("A batch needs at least one item."))); }

	const double Created = Now();
	const FString BatchId = NewShortId(16);
	const TSharedPtr<FJsonObject> Batch = MakeShared<FJsonObject>();
	Batch->SetStringField(TEXT("id"), BatchId);
	Batch->SetStringField(TEXT("request_id"), Str(Request, TEXT("request_id")));
	Batch->SetStringField(TEXT("name"), Str(Request, TEXT("name")));
	Batch->SetStringField(TEXT("state"), TEXT("active"));
	Batch->SetStringField(TEXT("paused_reason"), FString());
	Batch->SetNumberField(TEXT("created_at"), Created);
	Batch->SetNumberField(TEXT("updated_at"), Created);
	Batch->SetNumberField(TEXT("version"), 1);
	Batch->SetObjectField(TEXT("context"), FTeskuJson::DeepCopy(Obj(Request, TEXT("context"))));
	const TSharedPtr<FJsonObject> Items = MakeShared<FJsonObject>();
	Batch->SetObjectField(TEXT("items"), Items);
	Batch->SetArrayField(TEXT("events"), {});

	TMap<FString, FString> IdsByKey;
	TArray<FString> Order;
	for (int32 Position = 0; Position < Requested.Num(); ++Position)
	{
		Step();
		const TSharedPtr<FJsonObject> Entry = UE::Tesku::Api::AsObjectOrNull(Requested[Position]);
		if (!Entry.IsValid()) { return MakeError(Invalid(TEXT("Every item must be an object."))); }

		FString Key = Str(Entry, TEXT("key"));
		if (Key.IsEmpty()) { Key = NewShortId(8); }
		if (IdsByKey.Contains(Key)) { return MakeError(Invalid(FString::Printf(TEXT("Two items share the key '%s'."), *Key))); }

		const FString Pipeline = Str(Entry, TEXT("pipeline"));
		const TArray<FString> Stages = StartStages(Pipeline);
		if (Stages.Num() == 0)
		{
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s': pipeline must be one of ['retexture', 'scene_asset']."), *Key)));
		}

		FString Start = Str(Entry, TEXT("start_at"));
		if (Start.IsEmpty()) { Start = Stages[0]; }
		const int32 StartIndex = PositionOf(Stages, Start);
		if (StartIndex == INDEX_NONE)
		{
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s': start_at must be one of ['%s']."), *Key, *Listed(Stages))));
		}

		FString Stop = Str(Entry, TEXT("stop_at"));
		if (Stop.IsEmpty()) { Stop = Stages.Last(); }
		const TArray<FString> Stops = StopStages(Pipeline);
		if (!ContainsName(Stops, Stop))
		{
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s': stop_at must be one of ['%s']."), *Key, *Listed(Stops))));
		}
		const int32 StopIndex = PositionOf(Stages, Stop);
		if (StopIndex < StartIndex)
		{
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s': stop_at '%s' comes before start_at '%s'."), *Key, *Stop, *Start)));
		}

		const bool bReviewGiven = Entry->HasField(TEXT("review"));
		TArray<FString> Review = bReviewGiven ? Strings(Entry, TEXT("review")) : DefaultReviewStages(Pipeline);
		TArray<FString> Reviewable = ReviewStages(Pipeline);
		TArray<FString> Refused;
		for (const FString& Stage : Review)
		{
			if (!ContainsName(Reviewable, Stage)) { Refused.Add(Stage); }
		}
		if (Refused.Num() > 0)
		{
			Reviewable.Sort();
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s': ['%s'] cannot be reviewed; reviewable: ['%s']."), *Key, *Listed(Refused), *Listed(Reviewable))));
		}
		TArray<FString> Late;
		for (const FString& Stage : Review)
		{
			if (PositionOf(Stages, Stage) > StopIndex) { Late.Add(Stage); }
		}
		if (Late.Num() > 0)
		{
			if (bReviewGiven)
			{
				return MakeError(Invalid(FString::Printf(TEXT("Item '%s': review ['%s'] comes after stop_at '%s'."), *Key, *Listed(Late), *Stop)));
			}
			Review.RemoveAll([&Stages, StopIndex](const FString& Stage) { return PositionOf(Stages, Stage) > StopIndex; });
		}

		const FString ItemId = FString::Printf(TEXT("%s-%04d"), *BatchId, Position + 1);
		TSharedPtr<FJsonObject> Spec = MakeShared<FJsonObject>();
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Entry->Values)
		{
			if (!IsEngineMember(Field.Key)) { Spec->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value)); }
		}
		TSharedPtr<FJsonObject> StageRecords = MakeShared<FJsonObject>();
		for (int32 Index = StartIndex; Index <= StopIndex; ++Index) { StageRecords->SetObjectField(Stages[Index], NewStageRecord(1, {})); }

		TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("id"), ItemId);
		Item->SetStringField(TEXT("key"), Key);
		Item->SetStringField(TEXT("pipeline"), Pipeline);
		Item->SetObjectField(TEXT("spec"), Spec);
		Item->SetStringField(TEXT("stage"), Start);
		Item->SetStringField(TEXT("state"), IsLocalStage(Pipeline, Start) ? TEXT("local_queued") : TEXT("queued"));
		Item->SetStringField(TEXT("reason"), FString());
		Item->SetStringField(TEXT("stop_at"), Stop);
		Item->SetArrayField(TEXT("review"), UE::Tesku::Api::StringValues(Review));
		Item->SetArrayField(TEXT("depends_on_keys"), UE::Tesku::Api::StringValues(Strings(Entry, TEXT("depends_on"))));
		Item->SetArrayField(TEXT("depends_on"), {});
		Item->SetObjectField(TEXT("approvals"), MakeShared<FJsonObject>());
		Item->SetBoolField(TEXT("cancel_requested"), false);
		Item->SetObjectField(TEXT("stages"), StageRecords);
		Item->SetNumberField(TEXT("created_at"), Created);
		Item->SetNumberField(TEXT("updated_at"), Created);
		Item->SetNumberField(TEXT("version"), 1);
		Items->SetObjectField(ItemId, Item);
		Order.Add(ItemId);
		IdsByKey.Add(Key, ItemId);
	}
	Batch->SetArrayField(TEXT("order"), UE::Tesku::Api::StringValues(Order));

	TMap<FString, TArray<FString>> Edges;
	for (const TSharedPtr<FJsonObject>& Item : OrderedItems(Batch))
	{
		TArray<FString> DependsOn;
		TArray<FString> Unknown;
		for (const FString& Key : Strings(Item, TEXT("depends_on_keys")))
		{
			if (const FString* Id = IdsByKey.Find(Key)) { DependsOn.Add(*Id); }
			else { Unknown.Add(Key); }
		}
		if (Unknown.Num() > 0)
		{
			return MakeError(Invalid(FString::Printf(TEXT("Item '%s' depends on unknown keys ['%s']."), *Str(Item, TEXT("key")), *Listed(Unknown))));
		}
		Item->SetArrayField(TEXT("depends_on"), UE::Tesku::Api::StringValues(DependsOn));
		Edges.Add(Str(Item, TEXT("id")), DependsOn);
	}
	TSet<FString> OnPath;
	TSet<FString> Finished;
	for (const FString& Id : Order)
	{
		if (HasCycle(Id, Edges, OnPath, Finished)) { return MakeError(Invalid(TEXT("The items' depends_on form a cycle."))); }
	}

	return MakeValue(Batch);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::SubmitBatch(const TSharedPtr<FJsonObject>& Request, const TFunction<void()>& BetweenSteps)
{
	AwaitLoad();
	const FString RequestId = Str(Request, TEXT("request_id"));
	// One submission of a request id at a time: another waits for it, then answers its batch, so
	// the items are validated (and their files copied) once.
	bool bReserved = false;
	while (!RequestId.IsEmpty())
	{
		{
			FTeskuBatchLockScope Guard(Lock);
			if (TSharedPtr<FJsonObject> Known = SubmittedFor(RequestId)) { return MakeValue(MoveTemp(Known)); }
			const uint32* Owner = PendingRequests.Find(RequestId);
			if (!Owner)
			{
				PendingRequests.Add(RequestId, FPlatformTLS::GetCurrentThreadId());
				bReserved = true;
				break;
			}
			// Called again from between the steps of that submission: it cannot wait for itself, but
			// once that one's batch is being written it answers with that batch when the write ends.
			if (*Owner == FPlatformTLS::GetCurrentThreadId())
			{
				const TSharedPtr<FSavingSubmission>* Saving = SavingRequests.Find(RequestId);
				if (!Saving) { break; }
				const TSharedPtr<FSavingSubmission> Written = *Saving;
				Guard.Unlock();
				return AnswerWhenWritten(*Written, BetweenSteps);
			}
		}
		FPlatformProcess::Sleep(PendingRequestPollSeconds);
	}
	ON_SCOPE_EXIT
	{
		if (bReserved)
		{
			FTeskuBatchLockScope Guard(Lock);
			PendingRequests.Remove(RequestId);
		}
	};

	// Until it is stored no other thread can see the batch: it is built and its items validated
	// without the lock, and a caller that works in steps gets the thread back between them.
	double StepStart = FPlatformTime::Seconds();
	auto Step = [&BetweenSteps, &StepStart]()
	{
		if (!BetweenSteps || FPlatformTime::Seconds() - StepStart < SubmitStepSeconds) { return; }
		BetweenSteps();
		StepStart = FPlatformTime::Seconds();
	};
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Built = BuildBatch(Request, Step);
	if (Built.HasError()) { return MakeError(Built.StealError()); }
	const TSharedPtr<FJsonObject> Batch = Built.StealValue();
	const FString BatchId = Str(Batch, TEXT("id"));

	TArray<TSharedPtr<FJsonObject>> Validated;
	auto ReleaseValidated = [this, &Batch, &Validated]()
	{
		for (const TSharedPtr<FJsonObject>& Item : Validated) { Operations->Release(Batch, Item); }
	};
	for (const TSharedPtr<FJsonObject>& Item : OrderedItems(Batch))
	{
		Step();
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Spec = Operations->Validate(Batch, Item);
		if (Spec.HasError())
		{
			ReleaseValidated();
			const FTeskuBatchFailure& Failure = Spec.GetError();
			return MakeError(FTeskuError::Service(Failure.Message, Failure.Code.IsEmpty() ? FString(TEXT("invalid_batch")) : Failure.Code));
		}
		Item->SetObjectField(TEXT("spec"), FTeskuJson::DeepCopy(Spec.GetValue()));
		Validated.Add(Item);
	}
	Step();
	Event(Batch, nullptr, TEXT("batch_created"), FString::Printf(TEXT("%d items"), Validated.Num()));
	// Read while the batch is still this call's own: once stored, the scheduler takes it up.
	TSharedPtr<FJsonObject> Answer = Summary(Batch);
	Answer->SetBoolField(TEXT("deduplicated"), false);

	{
		FTeskuBatchLockScope Guard(Lock);
		// Stored meanwhile by the submission this one was called from between its steps.
		if (TSharedPtr<FJsonObject> Known = SubmittedFor(RequestId))
		{
			ReleaseValidated();
			return MakeValue(MoveTemp(Known));
		}
	}
	// Stored before any other thread can see it, so with no lock held: no other submission of the
	// request id runs now, and this one has no more steps to be called again from.
	StoreWriteCount.fetch_add(1);
	bool bSaved = false;
	if (BetweenSteps)
	{
		// The batch's text and the disk's flush are long for a large batch: a worker writes them
		// while the caller's steps go on. The worker marks the outcome itself, so a call of the same
		// request id made from between those steps can answer from it.
		const TSharedPtr<FSavingSubmission> Saving = MakeShared<FSavingSubmission>();
		Saving->Batch = Batch;
		Saving->Answer = Answer;
		if (!RequestId.IsEmpty())
		{
			FTeskuBatchLockScope Guard(Lock);
			SavingRequests.Add(RequestId, Saving);
		}
		TFuture<bool> Written = Async(EAsyncExecution::Thread, [StoreRef = Store, Batch, Saving]()
		{
			const bool bStored = StoreRef->Save(Batch);
			Saving->Outcome.store(bStored ? 1 : -1);
			return bStored;
		});
		while (!Written.WaitFor(FTimespan::FromSeconds(SubmitStepSeconds))) { BetweenSteps(); }
		bSaved = Written.Get();
		FTeskuBatchLockScope Guard(Lock);
		if (!RequestId.IsEmpty()) { SavingRequests.Remove(RequestId); }
	}
	else
	{
		bSaved = Store->Save(Batch);
	}
	if (!bSaved)
	{
		// A batch the store does not hold would be lost in a crash with its runs: refuse it whole.
		ReleaseValidated();
		return MakeError(NotSaved());
	}
	{
		FTeskuBatchLockScope Guard(Lock);
		if (!BatchTable.Contains(BatchId)) { RevisionCounter.fetch_add(1); }
		BatchTable.Add(BatchId, Batch);
	}
	Wake();
	return MakeValue(MoveTemp(Answer));
}

FTeskuError FTeskuBatchEngine::NotSaved() const
{
	return FTeskuError::Service(
		FString::Printf(TEXT("The batch could not be saved in %s; nothing was submitted. Free disk space or mend the folder's permissions, then submit again."),
			*Store->Location()),
		TEXT("storage"));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::AnswerWhenWritten(const FSavingSubmission& Saving, const TFunction<void()>& BetweenSteps)
{
	while (Saving.Outcome.load() == 0)
	{
		if (BetweenSteps) { BetweenSteps(); }
		else { FPlatformProcess::Sleep(PendingRequestPollSeconds); }
	}
	if (Saving.Outcome.load() < 0) { return MakeError(NotSaved()); }
	{
		// Stored: the batch is the engine's from now, whichever of the two calls takes it up first.
		FTeskuBatchLockScope Guard(Lock);
		const FString BatchId = Str(Saving.Batch, TEXT("id"));
		if (!BatchTable.Contains(BatchId))
		{
			BatchTable.Add(BatchId, Saving.Batch);
			RevisionCounter.fetch_add(1);
		}
	}
	Wake();
	TSharedPtr<FJsonObject> Answer = FTeskuJson::DeepCopy(Saving.Answer);
	Answer->SetBoolField(TEXT("deduplicated"), true);
	return MakeValue(MoveTemp(Answer));
}

void FTeskuBatchEngine::SubmitFailed(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FTeskuBatchFailure& Failure)
{
	FTeskuBatchLockScope Guard(Lock);
	const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
	if (!Stage.IsValid()) { return; }
	const bool bSent = Bool(Stage, TEXT("run_sent"));
	const double Time = Now();
	const TCHAR* const Waiting = bSent ? TEXT("uncertain") : TEXT("queued");

	switch (Failure.Kind)
	{
	case ETeskuBatchFailureKind::RateLimited:
		Item->SetStringField(TEXT("state"), Waiting);
		Stage->SetNumberField(TEXT("retry_at"), Time + Failure.RetryAfter);
		Touch(Batch, Item);
		break;
	case ETeskuBatchFailureKind::Systemic:
		Item->SetStringField(TEXT("state"), Waiting);
		Touch(Batch, Item);
		Pause(Batch, Failure.Message);
		break;
	case ETeskuBatchFailureKind::Permanent:
		Fail(Batch, Item, Failure.Message, Failure.Code, Failure.Detail);
		break;
	default:
		if (bSent)
		{
			Item->SetStringField(TEXT("state"), TEXT("uncertain"));
			Item->SetStringField(TEXT("reason"), FString::Printf(TEXT("interrupted while starting the run (%s); reconciling"), *Failure.Message));
			Touch(Batch, Item);
			break;
		}
		{
			const int64 Errors = Whole(Stage, TEXT("submit_errors")) + 1;
			Stage->SetNumberField(TEXT("submit_errors"), (double)Errors);
			if (Errors > SubmitRetries)
			{
				Fail(Batch, Item, FString::Printf(TEXT("could not submit after %d retries: %s"), SubmitRetries, *Failure.Message), FString(), nullptr);
				break;
			}
			const TArray<double>& Backoff = EngineOptions.SubmitBackoff;
			const double Delay = Backoff.Num() > 0 ? Backoff[FMath::Min<int64>(Errors - 1, Backoff.Num() - 1)] : 1.0;
			Item->SetStringField(TEXT("state"), TEXT("queued"));
			Stage->SetNumberField(TEXT("retry_at"), Time + Delay);
			Stage->SetStringField(TEXT("last_error"), Failure.Message);
			Touch(Batch, Item);
		}
		break;
	}
	CancelIfRequeued(Batch, Item);
	SaveBatchLater(Batch, Item);
}
