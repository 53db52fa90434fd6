// The person's side of a running batch: review decisions at the gates, and the controls that
// pause, resume, cancel, retry and re-prepare. Every request is checked whole before anything
// changes, so a refused one leaves the records and the folder as they were.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFailure.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuBatchSummaryCopy.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

namespace
{
	FTeskuError ControlRefusal(const FString& Message) { return FTeskuError::Service(Message, TEXT("invalid_request")); }

	/** A JSON copy of the member, or null when the record lacks it. */
	TSharedPtr<FJsonValue> CopyOrNull(const TSharedPtr<FJsonObject>& Record, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Record.IsValid() ? Record->TryGetField(Name) : nullptr;
		return Value.IsValid() ? FTeskuJson::DeepCopy(Value) : MakeShared<FJsonValueNull>();
	}

	/** Replaces the named stage record by a fresh attempt; the old attempt stays readable in "history". */
	void NewAttempt(const TSharedPtr<FJsonObject>& Item, const FString& StageName)
	{
		const TSharedPtr<FJsonObject> Stages = EnsureObject(Item, TEXT("stages"));
		const TSharedPtr<FJsonObject> Old = Obj(Stages, *StageName);
		TArray<TSharedPtr<FJsonValue>> History;
		for (const TSharedPtr<FJsonValue>& Entry : Arr(Old, TEXT("history"))) { History.Add(FTeskuJson::DeepCopy(Entry)); }
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		for (const TCHAR* Name : {TEXT("attempt"), TEXT("ids"), TEXT("status"), TEXT("error"), TEXT("cloud_status")}) { Entry->SetField(Name, CopyOrNull(Old, Name)); }
		History.Add(MakeShared<FJsonValueObject>(Entry));
		const int64 Attempt = Old.IsValid() && Old->HasField(TEXT("attempt")) ? Whole(Old, TEXT("attempt")) : 1;
		Stages->SetObjectField(StageName, NewStageRecord((int32)(FMath::Max<int64>(Attempt, 0) + 1), History));
	}

	bool IsHeldOrFailed(const FString& State) { return State == TEXT("held") || State == TEXT("failed"); }
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Review(const FString& BatchId, const TArray<TSharedPtr<FJsonValue>>& Decisions)
{
	AwaitLoad();
	FDeferredSaves Deferred(*this);
	TSharedPtr<FJsonObject> Answer;
	{
		FTeskuBatchLockScope Guard(Lock);
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Found = FindBatch(BatchId);
		if (Found.HasError()) { return MakeError(Found.StealError()); }
		const TSharedPtr<FJsonObject> Batch = Found.GetValue();
		// Whatever the call changes, the next pass looks at the whole batch again.
		WakeBatch(Str(Batch, TEXT("id")));

		struct FDecision
		{
			TSharedPtr<FJsonObject> Item;
			FString Word;
			FString Note;
		};
		// Every decision is checked before any applies: a refused list changes nothing.
		TArray<FDecision> Checked;
		for (const TSharedPtr<FJsonValue>& Value : Decisions)
		{
			const TSharedPtr<FJsonObject> Decision = UE::Tesku::Api::AsObjectOrNull(Value);
			const FString ItemId = Str(Decision, TEXT("item_id"));
			const FString Key = Str(Decision, TEXT("key"));
			const TSharedPtr<FJsonObject> Item = FindItem(Batch, ItemId, Key);
			if (!Item.IsValid())
			{
				return MakeError(FTeskuError::Service(FString::Printf(TEXT("No item %s in batch %s."), *(ItemId.IsEmpty() ? Key : ItemId), *BatchId), TEXT("unknown_batch")));
			}
			const FString Word = Str(Decision, TEXT("decision"));
			if (Str(Item, TEXT("state")) == TEXT("awaiting_review") && Word != TEXT("approve") && Word != TEXT("reject"))
			{
				return MakeError(ControlRefusal(TEXT("decision must be 'approve' or 'reject'.")));
			}
			Checked.Add({Item, Word, Str(Decision, TEXT("note"))});
		}

		TArray<TSharedPtr<FJsonValue>> Results;
		bool bApplied = false;
		for (const FDecision& Decision : Checked)
		{
			const TSharedPtr<FJsonObject>& Item = Decision.Item;
			TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("item_id"), Str(Item, TEXT("id")));
			const FString State = Str(Item, TEXT("state"));
			// The same item named twice: the second decision finds it no longer waiting.
			if (State == TEXT("awaiting_review") && (Decision.Word == TEXT("approve") || Decision.Word == TEXT("reject")))
			{
				const FString Stage = Str(Item, TEXT("stage"));
				TSharedPtr<FJsonObject> Approval = MakeShared<FJsonObject>();
				Approval->SetStringField(TEXT("decision"), Decision.Word);
				Approval->SetStringField(TEXT("note"), Decision.Note);
				Approval->SetNumberField(TEXT("at"), Now());
				EnsureObject(Item, TEXT("approvals"))->SetObjectField(Stage, Approval);
				if (Decision.Word == TEXT("approve")) { Advance(Batch, Item); }
				else { Finish(Batch, Item, TEXT("rejected"), FString::Printf(TEXT("rejected at %s: %s"), *Stage, *Decision.Note).TrimEnd()); }
				Result->SetBoolField(TEXT("applied"), true);
				bApplied = true;
				Result->SetStringField(TEXT("state"), Str(Item, TEXT("state")));
			}
			else
			{
				Result->SetBoolField(TEXT("applied"), false);
				Result->SetStringField(TEXT("reason"), FString::Printf(TEXT("item is %s"), *State));
			}
			Results.Add(MakeShared<FJsonValueObject>(Result));
		}
		// Settling is the scheduler's: a review only writes what it decided, and a review that
		// applied nothing changed nothing, so it writes nothing (a whole batch is long work under the lock).
		if (bApplied) { SaveBatchLater(Batch, nullptr); }

		Answer = MakeShared<FJsonObject>();
		Answer->SetStringField(TEXT("batch_id"), BatchId);
		Answer->SetArrayField(TEXT("results"), Results);
		Answer->SetNumberField(TEXT("version"), (double)Whole(Batch, TEXT("version")));
	}
	Wake();
	return MakeValue(MoveTemp(Answer));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Control(const FString& BatchId, const FString& Action, const TArray<FString>& ItemIds)
{
	AwaitLoad();
	FDeferredSaves Deferred(*this);
	const bool bPause = Action == TEXT("pause");
	const bool bResume = Action == TEXT("resume");
	const bool bCancel = Action == TEXT("cancel");
	const bool bRetry = Action == TEXT("retry");
	const bool bReprepare = Action == TEXT("reprepare");
	// Before the lock: a key set again while the batch was paused counts.
	if (bResume || bRetry) { Operations->SignIn(); }

	// The answer is made after the lock is let go, from what it shows taken with the lock held.
	FSummaryCopy Shown;
	FString ShownNote;
	{
		FTeskuBatchLockScope Guard(Lock);
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Found = FindBatch(BatchId);
		if (Found.HasError()) { return MakeError(Found.StealError()); }
		const TSharedPtr<FJsonObject> Batch = Found.GetValue();
		// Whatever the call changes, the next pass looks at the whole batch again.
		WakeBatch(Str(Batch, TEXT("id")));
		const FString BatchState = Str(Batch, TEXT("state"));

		// Checks first, in this order; nothing below changes a record until they all pass.
		if (!bPause && !bResume && !bCancel && !bRetry && !bReprepare)
		{
			return MakeError(ControlRefusal(TEXT("action must be pause, resume, cancel, retry or reprepare.")));
		}
		if (bRetry && ItemIds.Num() == 0) { return MakeError(ControlRefusal(TEXT("retry needs item_ids: a failed run is only run again on purpose."))); }
		if (bReprepare && ItemIds.Num() == 0) { return MakeError(ControlRefusal(TEXT("reprepare needs item_ids."))); }
		if ((bRetry || bReprepare) && BatchState == TEXT("cancelled"))
		{
			return MakeError(ControlRefusal(FString::Printf(TEXT("Batch %s was cancelled: its items are not %s. Submit a new batch to run them again."), *BatchId,
				bRetry ? TEXT("retried") : TEXT("reprepared"))));
		}
		TArray<TSharedPtr<FJsonObject>> Listed;
		if (bCancel || bRetry || bReprepare)
		{
			for (const FString& Id : ItemIds)
			{
				const TSharedPtr<FJsonObject> Item = FindItem(Batch, Id, FString());
				if (!Item.IsValid()) { return MakeError(FTeskuError::Service(TEXT("No such item in this batch."), TEXT("unknown_batch"))); }
				// An item named twice is acted on once.
				Listed.AddUnique(Item);
			}
		}
		TArray<TSharedPtr<FJsonObject>> NewSpecs;
		if (bReprepare)
		{
			for (const TSharedPtr<FJsonObject>& Item : Listed)
			{
				const FString State = Str(Item, TEXT("state"));
				if (Str(Item, TEXT("pipeline")) != TEXT("retexture") || !IsHeldOrFailed(State))
				{
					return MakeError(ControlRefusal(FString::Printf(TEXT("%s: only a held or failed retexture item can be reprepared (it is %s)."), *Str(Item, TEXT("key")), *State)));
				}
			}
			// Every item is captured again before any changes, so one that cannot be leaves all as they were.
			for (const TSharedPtr<FJsonObject>& Item : Listed)
			{
				TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Spec = Operations->Recapture(Batch, Item);
				if (Spec.HasError()) { return MakeError(ControlRefusal(FString::Printf(TEXT("%s: %s"), *Str(Item, TEXT("key")), *Spec.GetError().Message))); }
				NewSpecs.Add(Spec.GetValue().IsValid() ? FTeskuJson::DeepCopy(Spec.GetValue()) : MakeShared<FJsonObject>());
			}
		}

		FString Note;
		if (bPause)
		{
			if (BatchState == TEXT("active")) { Batch->SetStringField(TEXT("state"), TEXT("paused")); }
			if (Str(Batch, TEXT("paused_reason")).IsEmpty()) { Batch->SetStringField(TEXT("paused_reason"), TEXT("paused on request")); }
			Note = TEXT("No new submissions or advancement; runs already in Tesku continue and are still watched.");
		}
		else if (bResume)
		{
			if (BatchState == TEXT("paused") || BatchState == TEXT("done"))
			{
				Batch->SetStringField(TEXT("state"), TEXT("active"));
				Batch->SetStringField(TEXT("paused_reason"), FString());
			}
		}
		else if (bCancel)
		{
			const TArray<TSharedPtr<FJsonObject>> Targets = ItemIds.Num() == 0 ? OrderedItems(Batch) : Listed;
			int32 Marked = 0;
			for (const TSharedPtr<FJsonObject>& Item : Targets)
			{
				const FString State = Str(Item, TEXT("state"));
				if (IsTerminalState(State)) { continue; }
				if (IsBusyState(State))
				{
					// Its run goes on and is watched to its end; only what comes after is stopped.
					Item->SetBoolField(TEXT("cancel_requested"), true);
					Touch(Batch, Item);
					++Marked;
				}
				else
				{
					Finish(Batch, Item, TEXT("cancelled"), TEXT("cancelled on request"));
				}
			}
			if (ItemIds.Num() == 0) { Batch->SetStringField(TEXT("state"), TEXT("cancelled")); }
			Note = FString::Printf(
				TEXT("The Tesku API has no way to cancel a run: %d run(s) already submitted continue, are still watched, and are charged if they succeed. Nothing else is submitted."),
				Marked);
		}
		else if (bRetry)
		{
			if (BatchState == TEXT("done")) { Batch->SetStringField(TEXT("state"), TEXT("active")); }
			for (const TSharedPtr<FJsonObject>& Item : Listed)
			{
				if (!IsHeldOrFailed(Str(Item, TEXT("state")))) { continue; }
				const FString Stage = Str(Item, TEXT("stage"));
				NewAttempt(Item, Stage);
				Item->SetStringField(TEXT("state"), IsLocalStage(Str(Item, TEXT("pipeline")), Stage) ? TEXT("local_queued") : TEXT("queued"));
				Item->SetStringField(TEXT("reason"), TEXT("retry requested"));
				// Asking again to run it overrides an earlier cancel.
				Item->SetBoolField(TEXT("cancel_requested"), false);
				UnblockDependants(Batch, Item);
				Touch(Batch, Item);
			}
		}
		else
		{
			if (BatchState == TEXT("done")) { Batch->SetStringField(TEXT("state"), TEXT("active")); }
			for (int32 Index = 0; Index < Listed.Num(); ++Index)
			{
				const TSharedPtr<FJsonObject>& Item = Listed[Index];
				Item->SetObjectField(TEXT("spec"), NewSpecs[Index]);
				TArray<FString> StageNames;
				if (const TSharedPtr<FJsonObject> Stages = Obj(Item, TEXT("stages"))) { Stages->Values.GenerateKeyArray(StageNames); }
				for (const FString& StageName : StageNames) { NewAttempt(Item, StageName); }
				// An item that began after "prepare" gets a record for it, so its local step has one to fill.
				const TSharedPtr<FJsonObject> Stages = EnsureObject(Item, TEXT("stages"));
				if (!Obj(Stages, TEXT("prepare")).IsValid()) { Stages->SetObjectField(TEXT("prepare"), NewStageRecord(1, {})); }
				Item->SetStringField(TEXT("stage"), TEXT("prepare"));
				Item->SetStringField(TEXT("state"), TEXT("local_queued"));
				Item->SetObjectField(TEXT("approvals"), MakeShared<FJsonObject>());
				Item->SetStringField(TEXT("reason"), TEXT("reprepared: the object as it is now"));
				Item->SetBoolField(TEXT("cancel_requested"), false);
				UnblockDependants(Batch, Item);
				Touch(Batch, Item);
			}
			Note = TEXT("Reprepared items run every stage again: new runs, charged.");
		}

		Event(Batch, nullptr, FString::Printf(TEXT("control_%s"), *Action), Note);
		Bump(Batch);
		Settle(Batch);
		SaveBatchLater(Batch, nullptr);
		Shown = TakeSummary(Batch);
		ShownNote = Note;
	}
	Wake();
	TSharedPtr<FJsonObject> Answer = SummaryOf(Shown);
	Answer->SetStringField(TEXT("note"), ShownNote);
	return MakeValue(MoveTemp(Answer));
}
