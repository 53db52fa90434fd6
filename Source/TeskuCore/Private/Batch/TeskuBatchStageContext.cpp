/*
 * Passes a stage's calls on to the engine, handing over the context itself, and reads ids and
 * earlier outputs from its own members. The single-value Record overloads wrap their value in a
 * one-member object and end in the overload that takes an object. Without an engine, recording
 * returns false and warnings are dropped.
 */
#include "Batch/TeskuBatchStageContext.h"

#include "Batch/TeskuBatchEngine.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuBatchRecords.h"

bool FTeskuBatchStageContext::Record(const TSharedPtr<FJsonObject>& InIds)
{
	return Engine ? Engine->RecordIds(*this, InIds, false) : false;
}

bool FTeskuBatchStageContext::Record(const FString& Name, const FString& Value)
{
	TSharedPtr<FJsonObject> One = MakeShared<FJsonObject>();
	One->SetStringField(Name, Value);
	return Record(One);
}

bool FTeskuBatchStageContext::Record(const FString& Name, double Value)
{
	TSharedPtr<FJsonObject> One = MakeShared<FJsonObject>();
	One->SetNumberField(Name, Value);
	return Record(One);
}

bool FTeskuBatchStageContext::Record(const FString& Name, bool Value)
{
	TSharedPtr<FJsonObject> One = MakeShared<FJsonObject>();
	One->SetBoolField(Name, Value);
	return Record(One);
}

// Takes the same path as Record, but with no ids and with the last argument true.
bool FTeskuBatchStageContext::RunSending()
{
	return Engine ? Engine->RecordIds(*this, MakeShared<FJsonObject>(), true) : false;
}

FString FTeskuBatchStageContext::IdString(const FString& Name) const
{
	return TeskuBatch::Str(Ids, *Name);
}

TSharedPtr<FJsonObject> FTeskuBatchStageContext::Output(const FString& StageName) const
{
	const TSharedPtr<FJsonObject> Found = TeskuBatch::Obj(Outputs, *StageName);
	return Found.IsValid() ? Found : MakeShared<FJsonObject>();
}

void FTeskuBatchStageContext::Warn(const FString& Text)
{
	if (Engine) { Engine->WarnStage(*this, Text); }
}

// Having no engine counts as stopping, so work that checks this ends.
bool FTeskuBatchStageContext::IsStopping() const
{
	return !Engine || Engine->IsStoppingFor(Generation);
}

std::atomic<bool>* FTeskuBatchStageContext::CancelFlag() const
{
	return Engine ? Engine->StopFlag() : nullptr;
}
