#include "Batch/TeskuBatchEngine.h"

#include "Batch/TeskuBatches.h"
#include "Dom/JsonObject.h"
#include "Misc/ScopeLock.h"
#include "TeskuJson.h"

namespace
{
	FTeskuError UnknownBatch(const FString& BatchId)
	{
		return FTeskuError::Service(FString::Printf(TEXT("No batch %s."), *BatchId), TEXT("unknown_batch"));
	}
}

TValueOrError<bool, FTeskuError> FTeskuBatchEngine::IsWaitDone(const FString& BatchId, int64 Since, const FString& Until) const
{
	FScopeLock Guard(&Lock);
	const FBatchRecord* Record = Batches.Find(BatchId);
	if (!Record) { return MakeError(UnknownBatch(BatchId)); }
	if (Until.Equals(TEXT("settled"), ESearchCase::IgnoreCase)) { return MakeValue(Record->bSettled); }
	return MakeValue(Record->Revision > Since);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::WaitResult(const FString& BatchId, int64 Since, bool bTimedOut) const
{
	FScopeLock Guard(&Lock);
	const FBatchRecord* Record = Batches.Find(BatchId);
	if (!Record) { return MakeError(UnknownBatch(BatchId)); }
	TSharedPtr<FJsonObject> Result = Record->Status.IsValid() ? FTeskuJson::DeepCopy(Record->Status) : MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("batch_id"), BatchId);
	Result->SetNumberField(TEXT("version"), (double)Record->Revision);
	Result->SetBoolField(TEXT("settled"), Record->bSettled);
	Result->SetBoolField(TEXT("timed_out"), bTimedOut);
	return MakeValue(MoveTemp(Result));
}

void FTeskuBatchEngine::SetBatch(const FString& BatchId, int64 Revision, bool bSettled, const TSharedPtr<FJsonObject>& Status)
{
	FScopeLock Guard(&Lock);
	FBatchRecord& Record = Batches.FindOrAdd(BatchId);
	Record.Revision = Revision;
	Record.bSettled = bSettled;
	if (Status.IsValid()) { Record.Status = FTeskuJson::DeepCopy(Status); }
}

FTeskuBatches& FTeskuBatches::Get()
{
	static FTeskuBatches Instance;
	return Instance;
}

TSharedPtr<FTeskuBatchEngine> FTeskuBatches::Current() const
{
	FScopeLock Guard(&Lock);
	return Engine;
}

void FTeskuBatches::SetCurrent(const TSharedPtr<FTeskuBatchEngine>& InEngine)
{
	FScopeLock Guard(&Lock);
	Engine = InEngine;
}
