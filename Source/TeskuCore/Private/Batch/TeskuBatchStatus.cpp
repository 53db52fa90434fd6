// The read side of the engine: summaries, pages of changed items and results, item views and
// details, the batch list, and waits that follow a batch by its version.
#include "Batch/TeskuBatchEngine.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuBatchRows.h"
#include "TeskuJson.h"

using namespace TeskuBatch;

namespace
{
	/** The changed items and result rows a wait answer carries at most. */
	constexpr int32 WaitPageLimit = 50;
	/** How often a blocking wait looks again. */
	constexpr double WaitCheckSeconds = 0.02;

	void Increment(const TSharedPtr<FJsonObject>& Counts, const FString& Name)
	{
		Counts->SetNumberField(Name, Num(Counts, *Name) + 1.0);
	}

	TArray<TSharedPtr<FJsonValue>> ObjectValues(const TArray<TSharedPtr<FJsonObject>>& Rows)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TSharedPtr<FJsonObject>& Row : Rows) { Values.Add(MakeShared<FJsonValueObject>(Row)); }
		return Values;
	}
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::Summary(const TSharedPtr<FJsonObject>& Batch) const
{
	const TArray<TSharedPtr<FJsonObject>> Items = OrderedItems(Batch);
	TSharedPtr<FJsonObject> Counts = MakeShared<FJsonObject>();
	TSharedPtr<FJsonObject> ByStage = MakeShared<FJsonObject>();
	int32 InCloud = 0;
	TArray<TSharedPtr<FJsonObject>> NeedsReview;
	TArray<TSharedPtr<FJsonObject>> Held;
	TArray<TSharedPtr<FJsonObject>> Failed;
	for (const TSharedPtr<FJsonObject>& Item : Items)
	{
		const FString State = Str(Item, TEXT("state"));
		Increment(Counts, State);
		Increment(EnsureObject(ByStage, *Str(Item, TEXT("stage"))), State);
		if (IsInCloudState(State)) { ++InCloud; }
		TArray<TSharedPtr<FJsonObject>>* List = State == TEXT("awaiting_review") ? &NeedsReview : State == TEXT("held") ? &Held : State == TEXT("failed") ? &Failed : nullptr;
		if (List && List->Num() < SummaryListLimit) { List->Add(ItemSummary(Item)); }
	}

	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("batch_id"), Str(Batch, TEXT("id")));
	Answer->SetStringField(TEXT("name"), Str(Batch, TEXT("name")));
	Answer->SetStringField(TEXT("state"), Str(Batch, TEXT("state")));
	Answer->SetStringField(TEXT("paused_reason"), Str(Batch, TEXT("paused_reason")));
	Answer->SetNumberField(TEXT("version"), (double)Whole(Batch, TEXT("version")));
	Answer->SetNumberField(TEXT("items"), Items.Num());
	Answer->SetObjectField(TEXT("counts"), Counts);
	Answer->SetObjectField(TEXT("by_stage"), ByStage);
	Answer->SetNumberField(TEXT("in_cloud"), InCloud);
	Answer->SetBoolField(TEXT("settled"), IsSettled(Batch));
	Answer->SetArrayField(TEXT("needs_review"), ObjectValues(NeedsReview));
	Answer->SetArrayField(TEXT("held"), ObjectValues(Held));
	Answer->SetArrayField(TEXT("failed"), ObjectValues(Failed));
	Answer->SetStringField(TEXT("cloud_cancellation"), CloudCancellationNote());
	return Answer;
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::StatusLocked(const TSharedPtr<FJsonObject>& Batch, int64 Since, int32 Limit, const TArray<FString>& States,
	bool bResult, int32 ResultAfter, int32 ResultLimit) const
{
	const TArray<TSharedPtr<FJsonObject>> Items = OrderedItems(Batch);
	// Each changed item with its version, read once: the sort compares them many times (under the lock).
	TArray<TPair<int64, TSharedPtr<FJsonObject>>> Changed;
	for (const TSharedPtr<FJsonObject>& Item : Items)
	{
		const int64 Version = Whole(Item, TEXT("version"));
		if (Version > Since && (States.Num() == 0 || ContainsName(States, Str(Item, TEXT("state"))))) { Changed.Emplace(Version, Item); }
	}
	Changed.StableSort([](const TPair<int64, TSharedPtr<FJsonObject>>& A, const TPair<int64, TSharedPtr<FJsonObject>>& B) { return A.Key < B.Key; });

	const int32 PageLimit = FMath::Max(Limit, 1);
	const int32 PageSize = FMath::Min(PageLimit, Changed.Num());
	TArray<TSharedPtr<FJsonObject>> Page;
	for (int32 Index = 0; Index < PageSize; ++Index) { Page.Add(ItemSummary(Changed[Index].Value)); }

	TSharedPtr<FJsonObject> Answer = Summary(Batch);
	Answer->SetArrayField(TEXT("changed"), ObjectValues(Page));
	Answer->SetNumberField(TEXT("more"), Changed.Num() - PageSize);
	Answer->SetBoolField(TEXT("complete"), PageLimit >= Changed.Num());
	const int64 NextSince = Changed.Num() > PageLimit ? Changed[PageSize - 1].Key : Whole(Batch, TEXT("version"));
	Answer->SetNumberField(TEXT("next_since"), (double)NextSince);

	if (bResult || IsSettled(Batch))
	{
		const int32 Count = Items.Num();
		const int32 Start = FMath::Clamp(ResultAfter, 0, Count);
		const int32 End = FMath::Min(Count, Start + FMath::Max(ResultLimit, 1));
		TArray<TSharedPtr<FJsonObject>> Rows;
		for (int32 Index = Start; Index < End; ++Index) { Rows.Add(ResultRow(Batch, Items[Index])); }
		Answer->SetArrayField(TEXT("result"), ObjectValues(Rows));
		Answer->SetNumberField(TEXT("result_more"), Count - End);
		Answer->SetNumberField(TEXT("result_next_after"), End);
	}
	return Answer;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Status(const FString& BatchId, int64 Since, int32 Limit, const TArray<FString>& States,
	bool bResult, int32 ResultAfter, int32 ResultLimit) const
{
	FTeskuBatchLockScope Guard(Lock);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
	if (Batch.HasError()) { return MakeError(Batch.StealError()); }
	return MakeValue(StatusLocked(Batch.GetValue(), Since, Limit, States, bResult, ResultAfter, ResultLimit));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Items(const FString& BatchId, int32 After, int32 Limit, const TArray<FString>& States,
	const TArray<FString>& Keys) const
{
	FTeskuBatchLockScope Guard(Lock);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
	if (Batch.HasError()) { return MakeError(Batch.StealError()); }
	const TArray<TSharedPtr<FJsonObject>> Ordered = OrderedItems(Batch.GetValue());
	int32 Position = FMath::Max(After, 0);
	const int32 PageLimit = FMath::Max(Limit, 1);
	TArray<TSharedPtr<FJsonObject>> Rows;
	while (Position < Ordered.Num() && Rows.Num() < PageLimit)
	{
		const TSharedPtr<FJsonObject>& Item = Ordered[Position++];
		if ((States.Num() == 0 || ContainsName(States, Str(Item, TEXT("state")))) && (Keys.Num() == 0 || ContainsName(Keys, Str(Item, TEXT("key")))))
		{
			Rows.Add(ItemView(Item));
		}
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("batch_id"), BatchId);
	Answer->SetNumberField(TEXT("version"), (double)Whole(Batch.GetValue(), TEXT("version")));
	Answer->SetArrayField(TEXT("items"), ObjectValues(Rows));
	Answer->SetNumberField(TEXT("next_after"), Position);
	Answer->SetBoolField(TEXT("complete"), Position >= Ordered.Num());
	return MakeValue(MoveTemp(Answer));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::ItemDetail(const FString& BatchId, const FString& Item) const
{
	FTeskuBatchLockScope Guard(Lock);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
	if (Batch.HasError()) { return MakeError(Batch.StealError()); }
	const TSharedPtr<FJsonObject> Found = FindItem(Batch.GetValue(), Item, FString());
	if (!Found.IsValid())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("No item %s in batch %s."), *Item, *BatchId), TEXT("unknown_batch")));
	}
	return MakeValue(FTeskuJson::DeepCopy(Found));
}

TArray<TSharedPtr<FJsonValue>> FTeskuBatchEngine::Batches() const
{
	FTeskuBatchLockScope Guard(Lock);
	TArray<TSharedPtr<FJsonObject>> Held;
	for (const TPair<FString, TSharedPtr<FJsonObject>>& Entry : BatchTable) { Held.Add(Entry.Value); }
	Held.StableSort([](const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B) { return Num(A, TEXT("created_at")) < Num(B, TEXT("created_at")); });
	TArray<TSharedPtr<FJsonValue>> Answer;
	for (const TSharedPtr<FJsonObject>& Batch : Held) { Answer.Add(MakeShared<FJsonValueObject>(Summary(Batch))); }
	return Answer;
}

TValueOrError<bool, FTeskuError> FTeskuBatchEngine::IsWaitDone(const FString& BatchId, int64 Since, const FString& Until) const
{
	FTeskuBatchLockScope Guard(Lock);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
	if (Batch.HasError()) { return MakeError(Batch.StealError()); }
	if (Until.Equals(TEXT("settled"), ESearchCase::IgnoreCase)) { return MakeValue(IsSettled(Batch.GetValue())); }
	return MakeValue(Whole(Batch.GetValue(), TEXT("version")) > Since);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Wait(const FString& BatchId, int64 Since, double Timeout, const FString& Until) const
{
	const double Deadline = FPlatformTime::Seconds() + FMath::Max(Timeout, 0.0);
	while (true)
	{
		TValueOrError<bool, FTeskuError> Done = IsWaitDone(BatchId, Since, Until);
		if (Done.HasError()) { return MakeError(Done.StealError()); }
		if (Done.GetValue()) { return WaitResult(BatchId, Since, false); }
		// The game thread never waits: a caller there polls IsWaitDone from a timer instead.
		if (IsInGameThread() || FPlatformTime::Seconds() >= Deadline) { return WaitResult(BatchId, Since, true); }
		FPlatformProcess::Sleep(WaitCheckSeconds);
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::WaitResult(const FString& BatchId, int64 Since, bool bTimedOut) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Status(BatchId, Since, WaitPageLimit, {}, false, 0, WaitPageLimit);
	if (Answer.HasError()) { return Answer; }
	Answer.GetValue()->SetBoolField(TEXT("timed_out"), bTimedOut);
	return Answer;
}
