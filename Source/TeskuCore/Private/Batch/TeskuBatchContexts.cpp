// The engine's side of the stage contract: the context a stage task gets, and the ids, run-sent
// marks and warnings that come back through it.
#include "Api/TeskuApiJson.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"
#include "TeskuLog.h"

using namespace TeskuBatch;

TSharedPtr<FTeskuBatchStageContext> FTeskuBatchEngine::MakeContext(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration)
{
	FTeskuBatchLockScope Guard(Lock);
	TSharedPtr<FTeskuBatchStageContext> Context = MakeShared<FTeskuBatchStageContext>();
	Context->Engine = this;
	Context->Batch = Batch;
	Context->Item = Item;
	Context->Generation = InGeneration;
	Context->BatchId = Str(Batch, TEXT("id"));
	Context->ItemId = Str(Item, TEXT("id"));
	Context->Key = Str(Item, TEXT("key"));
	Context->Pipeline = Str(Item, TEXT("pipeline"));
	Context->Stage = Str(Item, TEXT("stage"));
	Context->Spec = FTeskuJson::DeepCopy(Obj(Item, TEXT("spec")));
	Context->Context = FTeskuJson::DeepCopy(Obj(Batch, TEXT("context")));
	Context->Ids = FTeskuJson::DeepCopy(Obj(CurrentStage(Item), TEXT("ids")));
	Context->Outputs = MakeShared<FJsonObject>();
	if (const TSharedPtr<FJsonObject> Stages = Obj(Item, TEXT("stages")))
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Stages->Values)
		{
			Context->Outputs->SetObjectField(Entry.Key, FTeskuJson::DeepCopy(Obj(UE::Tesku::Api::AsObjectOrNull(Entry.Value), TEXT("outputs"))));
		}
	}
	Context->bCancelRequested = Bool(Item, TEXT("cancel_requested"));
	return Context;
}

void FTeskuBatchEngine::WarnStage(FTeskuBatchStageContext& Context, const FString& Text)
{
	FTeskuBatchLockScope Guard(Lock);
	const TSharedPtr<FJsonObject> Stage = Obj(Obj(Context.Item, TEXT("stages")), *Context.Stage);
	if (!Stage.IsValid()) { return; }
	TArray<TSharedPtr<FJsonValue>> Warnings = Arr(Stage, TEXT("warnings"));
	Warnings.Add(MakeShared<FJsonValueString>(Text));
	Stage->SetArrayField(TEXT("warnings"), Warnings);
	Touch(Context.Batch, Context.Item);
}

bool FTeskuBatchEngine::RecordIds(FTeskuBatchStageContext& Context, const TSharedPtr<FJsonObject>& Ids, bool bRunSent)
{
	FTeskuBatchLockScope Guard(Lock);
	// The context's stage, not the item's current one: the task records for the stage it works on.
	const TSharedPtr<FJsonObject> Stage = Obj(Obj(Context.Item, TEXT("stages")), *Context.Stage);
	if (!Stage.IsValid()) { return false; }

	const TSharedPtr<FJsonObject> StageIds = EnsureObject(Stage, TEXT("ids"));
	if (!Context.Ids.IsValid()) { Context.Ids = MakeShared<FJsonObject>(); }
	if (Ids.IsValid())
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Ids->Values)
		{
			if (!Field.Value.IsValid() || Field.Value->Type == EJson::Null) { continue; }
			StageIds->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value));
			Context.Ids->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value));
		}
	}
	const bool bWasSent = Bool(Stage, TEXT("run_sent"));
	if (bRunSent) { Stage->SetBoolField(TEXT("run_sent"), true); }
	Touch(Context.Batch, Context.Item);
	const TSharedPtr<ITeskuBatchStore::FWrite> Write = PrepareSave(Context.Batch, Context.Item);
	if (!Write.IsValid()) { return false; }
	bool bStored = false;
	{
		// Stored before the caller goes on, but written with the lock let go: the other threads wait on no file.
		FTeskuBatchUnlockScope Unlocked(Lock);
		bStored = FinishSave(Context.Batch, Write.ToSharedRef());
	}
	if (bStored) { return true; }
	if (!bRunSent) { return false; }

	// The mark is not on the disk, so after a crash nobody would know the run may exist: nothing may
	// be sent, and the batch waits for a person to mend the folder.
	Stage->SetBoolField(TEXT("run_sent"), bWasSent);
	Touch(Context.Batch, Context.Item);
	Pause(Context.Batch, FString::Printf(TEXT("The batch could not be saved in %s, so nothing more is sent. Free disk space or mend the folder's permissions, then resume the batch."),
		*Store->Location()));
	if (const TSharedPtr<ITeskuBatchStore::FWrite> PauseWrite = PrepareSave(Context.Batch, nullptr))
	{
		FTeskuBatchUnlockScope Unlocked(Lock);
		FinishSave(Context.Batch, PauseWrite.ToSharedRef());
	}
	UE_LOG(LogTesku, Warning, TEXT("Batch %s: could not save that %s of %s is being sent; it was not sent."), *Context.BatchId, *Context.Stage, *Context.Key);
	return false;
}
