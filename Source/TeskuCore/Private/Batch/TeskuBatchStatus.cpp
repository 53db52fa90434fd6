// The read side of the engine: summaries, pages of changed items and results, item views and
// details, the batch list, and waits that follow a batch by its version.
#include "Batch/TeskuBatchEngine.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"
#include "Server/TeskuWait.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuBatchRows.h"
#include "TeskuBatchSummaryCopy.h"
#include "TeskuJson.h"
#include "TeskuJsonRead.h"

using namespace TeskuBatch;

namespace
{
	/** The changed items and result rows a wait answer carries at most. */
	constexpr int32 WaitPageLimit = 50;
	/** How often a blocking wait looks again, and how often it looks for a change meanwhile. */
	constexpr double WaitCheckSeconds = 0.02;
	constexpr double WaitChangeSeconds = 0.001;
	/** The longest a status holds the lock over the items of a large batch before it lets others in,
	 *  how long it stays out then (a waiter needs a moment to take the lock), how many items it reads
	 *  between two looks at the clock (a power of two), and how often a batch changed meanwhile may
	 *  make it start over before the rest is taken in one hold. */
	constexpr double TakeHoldSeconds = 0.002;
	constexpr double TakeHandOffSeconds = 0.0001;
	constexpr int32 TakeLookEvery = 64;
	constexpr int32 TakeMostRestarts = 3;

	TArray<TSharedPtr<FJsonValue>> ObjectValues(const TArray<TSharedPtr<FJsonObject>>& Rows)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TSharedPtr<FJsonObject>& Row : Rows) { Values.Add(MakeShared<FJsonValueObject>(Row)); }
		return Values;
	}

	/** Str of a member found by a key made once, into Out's own room: empty when missing or of another type. */
	void ReadString(const FJsonObject& Object, const FString& Key, FString& Out)
	{
		const TSharedPtr<FJsonValue>* Found = Object.Values.Find(Key);
		if (!Found || !Found->IsValid() || (*Found)->Type != EJson::String || !(*Found)->TryGetString(Out)) { Out.Reset(); }
	}

	/** Num of a member found by a key made once. */
	double ReadNumber(const FJsonObject& Object, const FString& Key)
	{
		const TSharedPtr<FJsonValue>* Found = Object.Values.Find(Key);
		return Found && Found->IsValid() && (*Found)->Type == EJson::Number ? (*Found)->AsNumber() : 0.0;
	}

	/** The object of each name's count; names match as the answer's keys do, the first spelling kept. */
	TSharedPtr<FJsonObject> CountsObject(const TMap<FString, int32>& Counted)
	{
		TSharedPtr<FJsonObject> Counts = MakeShared<FJsonObject>();
		for (const TPair<FString, int32>& Count : Counted) { Counts->SetNumberField(Count.Key, Count.Value); }
		return Counts;
	}
}

FSummaryCopy FTeskuBatchEngine::TakeSummary(const TSharedPtr<FJsonObject>& Batch, TArray<TSharedPtr<FJsonObject>>* OutItems, bool bMayLetGo) const
{
	FSummaryCopy Copy;
	// The items as OrderedItems finds them, each member read in place by a key made once: this
	// pass is most of what a status of a large batch does with the lock held.
	static const FString StateKey(TEXT("state"));
	static const FString StageKey(TEXT("stage"));
	static const FString VersionKey(TEXT("version"));
	static const FString OrderKey(TEXT("order"));
	int32 Restarts = 0;
	TSharedPtr<FJsonValue> OrderValue;
	const TArray<TSharedPtr<FJsonValue>>* Order = nullptr;
	TSharedPtr<FJsonObject> Records;
	bool bAllAtRest = true;
	bool bAnyInCloud = false;
	auto Begin = [&]()
	{
		Copy = FSummaryCopy();
		Copy.BatchId = Str(Batch, TEXT("id"));
		Copy.Name = Str(Batch, TEXT("name"));
		Copy.State = Str(Batch, TEXT("state"));
		Copy.PausedReason = Str(Batch, TEXT("paused_reason"));
		Copy.Version = Whole(Batch, TEXT("version"));
		// The order's value is held, so that it outlives a replacement while the lock is let go.
		const TSharedPtr<FJsonValue>* Found = Batch->Values.Find(OrderKey);
		OrderValue = Found ? *Found : nullptr;
		Order = OrderValue.IsValid() && OrderValue->Type == EJson::Array ? &OrderValue->AsArray() : nullptr;
		Records = Obj(Batch, TEXT("items"));
		if (OutItems) { OutItems->Reset(); }
		if (Order)
		{
			Copy.Items.Reserve(Order->Num());
			if (OutItems) { OutItems->Reserve(Order->Num()); }
		}
		bAllAtRest = true;
		bAnyInCloud = false;
	};
	Begin();
	double HeldSince = FPlatformTime::Seconds();
	FString Id;
	for (int32 Index = 0; Order && Records.IsValid() && Index < Order->Num(); ++Index)
	{
		if (bMayLetGo && (Index & (TakeLookEvery - 1)) == 0 && Index > 0 && FPlatformTime::Seconds() - HeldSince > TakeHoldSeconds)
		{
			// A large batch lets the lock go while it is taken, so no other caller waits for the whole
			// take. A batch changed meanwhile is taken again from its start, so the copy is of one
			// version; after a few such changes the rest is taken in one hold.
			{
				FTeskuBatchUnlockScope Between(Lock);
				FPlatformProcess::Sleep(TakeHandOffSeconds);
			}
			HeldSince = FPlatformTime::Seconds();
			if (Whole(Batch, TEXT("version")) != Copy.Version || Str(Batch, TEXT("state")) != Copy.State)
			{
				bMayLetGo = ++Restarts < TakeMostRestarts;
				Begin();
				Index = -1;
				continue;
			}
		}
		const TSharedPtr<FJsonValue>& Entry = (*Order)[Index];
		if (!Entry.IsValid() || Entry->Type != EJson::String || !Entry->TryGetString(Id)) { continue; }
		const TSharedPtr<FJsonValue>* Found = Records->Values.Find(Id);
		const TSharedPtr<FJsonObject>* Item = Found ? ItemRecord(*Found) : nullptr;
		if (!Item) { continue; }
		FCountedItem& Counted = Copy.Items.Emplace_GetRef();
		ReadString(**Item, StateKey, Counted.State);
		ReadString(**Item, StageKey, Counted.Stage);
		Counted.Version = FTeskuWait::ToCursor(ReadNumber(**Item, VersionKey));
		if (OutItems) { OutItems->Add(*Item); }
		const FString& State = Counted.State;
		bAllAtRest = bAllAtRest && IsAtRestState(State);
		bAnyInCloud = bAnyInCloud || IsInCloudState(State);
		TArray<TSharedPtr<FJsonObject>>* List = State == TEXT("awaiting_review") ? &Copy.NeedsReview : State == TEXT("held") ? &Copy.Held : State == TEXT("failed") ? &Copy.Failed : nullptr;
		if (List && List->Num() < SummaryListLimit) { List->Add(ItemSummary(*Item)); }
	}
	Copy.bSettled = IsSettledBatch(Copy.State, bAllAtRest, bAnyInCloud);
	return Copy;
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::SummaryOf(const FSummaryCopy& Copy)
{
	TMap<FString, int32> Counted;
	TMap<FString, TMap<FString, int32>> CountedByStage;
	int32 InCloud = 0;
	for (const FCountedItem& Item : Copy.Items)
	{
		++Counted.FindOrAdd(Item.State);
		++CountedByStage.FindOrAdd(Item.Stage).FindOrAdd(Item.State);
		if (IsInCloudState(Item.State)) { ++InCloud; }
	}
	TSharedPtr<FJsonObject> ByStage = MakeShared<FJsonObject>();
	for (const TPair<FString, TMap<FString, int32>>& Stage : CountedByStage) { ByStage->SetObjectField(Stage.Key, CountsObject(Stage.Value)); }

	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("batch_id"), Copy.BatchId);
	Answer->SetStringField(TEXT("name"), Copy.Name);
	Answer->SetStringField(TEXT("state"), Copy.State);
	Answer->SetStringField(TEXT("paused_reason"), Copy.PausedReason);
	Answer->SetNumberField(TEXT("version"), (double)Copy.Version);
	Answer->SetNumberField(TEXT("items"), Copy.Items.Num());
	Answer->SetObjectField(TEXT("counts"), CountsObject(Counted));
	Answer->SetObjectField(TEXT("by_stage"), ByStage);
	Answer->SetNumberField(TEXT("in_cloud"), InCloud);
	Answer->SetBoolField(TEXT("settled"), Copy.bSettled);
	Answer->SetArrayField(TEXT("needs_review"), ObjectValues(Copy.NeedsReview));
	Answer->SetArrayField(TEXT("held"), ObjectValues(Copy.Held));
	Answer->SetArrayField(TEXT("failed"), ObjectValues(Copy.Failed));
	Answer->SetStringField(TEXT("cloud_cancellation"), CloudCancellationNote());
	return Answer;
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::Summary(const TSharedPtr<FJsonObject>& Batch) const
{
	return SummaryOf(TakeSummary(Batch));
}

FStatusCopy FTeskuBatchEngine::TakeStatus(const TSharedPtr<FJsonObject>& Batch, int64 Since, int32 Limit, const TArray<FString>& States, bool bResult,
	int32 ResultAfter, int32 ResultLimit, int32 LetGoTries) const
{
	const bool bMayLetGo = LetGoTries > 0;
	TArray<TSharedPtr<FJsonObject>> Items;
	FStatusCopy Copy;
	Copy.Summary = TakeSummary(Batch, &Items, bMayLetGo);
	const int64 Taken = Copy.Summary.Version;
	const FString TakenState = Copy.Summary.State;
	TArray<TPair<int64, int32>> Changed;
	if (bMayLetGo)
	{
		// The order of the changes needs only the copy: it is made with the lock let go.
		FTeskuBatchUnlockScope Ordering(Lock);
		Changed = ChangedOrder(Copy.Summary, Since, States);
	}
	else
	{
		Changed = ChangedOrder(Copy.Summary, Since, States);
	}
	// Changed meanwhile: taken again, so the page is of the version the counts are; after a few
	// such changes in one hold.
	if (bMayLetGo && (Whole(Batch, TEXT("version")) != Taken || Str(Batch, TEXT("state")) != TakenState))
	{
		return TakeStatus(Batch, Since, Limit, States, bResult, ResultAfter, ResultLimit, LetGoTries - 1);
	}

	const int32 PageLimit = FMath::Max(Limit, 1);
	const int32 PageSize = FMath::Min(PageLimit, Changed.Num());
	for (int32 Index = 0; Index < PageSize; ++Index) { Copy.Changed.Add(ItemSummary(Items[Changed[Index].Value])); }
	Copy.More = Changed.Num() - PageSize;
	Copy.bComplete = PageLimit >= Changed.Num();
	Copy.NextSince = Changed.Num() > PageLimit ? Changed[PageSize - 1].Key : Copy.Summary.Version;

	Copy.bResult = bResult || Copy.Summary.bSettled;
	if (Copy.bResult)
	{
		const int32 Count = Items.Num();
		const int32 Start = FMath::Clamp(ResultAfter, 0, Count);
		const int32 End = FMath::Min(Count, Start + FMath::Max(ResultLimit, 1));
		for (int32 Index = Start; Index < End; ++Index) { Copy.Rows.Add(ResultRow(Batch, Items[Index])); }
		Copy.ResultMore = Count - End;
		Copy.ResultNextAfter = End;
	}
	return Copy;
}

TArray<TPair<int64, int32>> FTeskuBatchEngine::ChangedOrder(const FSummaryCopy& Summary, int64 Since, const TArray<FString>& States)
{
	// Each changed item's version with its place: the sort compares them many times.
	TArray<TPair<int64, int32>> Changed;
	for (int32 Index = 0; Index < Summary.Items.Num(); ++Index)
	{
		const FCountedItem& Item = Summary.Items[Index];
		if (Item.Version > Since && (States.Num() == 0 || ContainsName(States, Item.State))) { Changed.Emplace(Item.Version, Index); }
	}
	Changed.StableSort([](const TPair<int64, int32>& A, const TPair<int64, int32>& B) { return A.Key < B.Key; });
	return Changed;
}

TSharedPtr<FJsonObject> FTeskuBatchEngine::StatusOf(const FStatusCopy& Copy)
{
	TSharedPtr<FJsonObject> Answer = SummaryOf(Copy.Summary);
	Answer->SetArrayField(TEXT("changed"), ObjectValues(Copy.Changed));
	Answer->SetNumberField(TEXT("more"), Copy.More);
	Answer->SetBoolField(TEXT("complete"), Copy.bComplete);
	Answer->SetNumberField(TEXT("next_since"), (double)Copy.NextSince);
	if (Copy.bResult)
	{
		Answer->SetArrayField(TEXT("result"), ObjectValues(Copy.Rows));
		Answer->SetNumberField(TEXT("result_more"), Copy.ResultMore);
		Answer->SetNumberField(TEXT("result_next_after"), Copy.ResultNextAfter);
	}
	return Answer;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Status(const FString& BatchId, int64 Since, int32 Limit, const TArray<FString>& States,
	bool bResult, int32 ResultAfter, int32 ResultLimit) const
{
	AwaitLoad();
	FStatusCopy Copy;
	{
		FTeskuBatchLockScope Guard(Lock);
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
		if (Batch.HasError()) { return MakeError(Batch.StealError()); }
		// Held once here, so the take may let the lock go between its pieces.
		Copy = TakeStatus(Batch.GetValue(), Since, Limit, States, bResult, ResultAfter, ResultLimit, TakeMostRestarts);
	}
	return MakeValue(StatusOf(Copy));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Items(const FString& BatchId, int32 After, int32 Limit, const TArray<FString>& States,
	const TArray<FString>& Keys) const
{
	AwaitLoad();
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
	AwaitLoad();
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
	AwaitLoad();
	// Each batch as listed: its summary kept from an earlier list, or a copy taken now and made into
	// one with the lock let go.
	struct FListed
	{
		FListedSummary Known;
		FSummaryCopy Copy;
		bool bKnown = false;
	};
	TArray<FListed> Listed;
	{
		FTeskuBatchLockScope Guard(Lock);
		TArray<TSharedPtr<FJsonObject>> Held;
		for (const TPair<FString, TSharedPtr<FJsonObject>>& Entry : BatchTable) { Held.Add(Entry.Value); }
		Held.StableSort([](const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B) { return Num(A, TEXT("created_at")) < Num(B, TEXT("created_at")); });
		// Each summary is of one version of its batch; between batches taken, and inside a large one,
		// the lock is let go, so no caller waits for the whole list.
		bool bTaken = false;
		for (const TSharedPtr<FJsonObject>& Batch : Held)
		{
			if (bTaken)
			{
				FTeskuBatchUnlockScope Between(Lock);
				FPlatformProcess::YieldThread();
			}
			FListed& Each = Listed.AddDefaulted_GetRef();
			const FListedSummary* Known = ListedSummaries.Find(Str(Batch, TEXT("id")));
			bTaken = !Known || Known->Batch != Batch || Known->Version != Whole(Batch, TEXT("version")) || Known->State != Str(Batch, TEXT("state"));
			if (!bTaken)
			{
				Each.Known = *Known;
				Each.bKnown = true;
				continue;
			}
			Each.Known.Batch = Batch;
			Each.Copy = TakeSummary(Batch, nullptr, true);
		}
	}
	bool bMade = false;
	for (FListed& Each : Listed)
	{
		if (Each.bKnown) { continue; }
		Each.Known.Version = Each.Copy.Version;
		Each.Known.State = Each.Copy.State;
		Each.Known.Answer = SummaryOf(Each.Copy);
		bMade = true;
	}
	if (bMade)
	{
		// Kept for the next list while the batch is still the one, and at the version, summed up.
		FTeskuBatchLockScope Guard(Lock);
		for (const FListed& Each : Listed)
		{
			const FString Id = Str(Each.Known.Batch, TEXT("id"));
			const TSharedPtr<FJsonObject>* Held = BatchTable.Find(Id);
			if (Each.bKnown || !Held || *Held != Each.Known.Batch || Whole(*Held, TEXT("version")) != Each.Known.Version || Str(*Held, TEXT("state")) != Each.Known.State) { continue; }
			ListedSummaries.Add(Id, Each.Known);
		}
	}
	// The kept summaries are never handed out: a caller may change what it is given.
	TArray<TSharedPtr<FJsonValue>> Answer;
	for (const FListed& Each : Listed) { Answer.Add(MakeShared<FJsonValueObject>(FTeskuJson::DeepCopy(Each.Known.Answer))); }
	return Answer;
}

TValueOrError<bool, FTeskuError> FTeskuBatchEngine::IsWaitDone(const FString& BatchId, int64 Since, const FString& Until) const
{
	AwaitLoad();
	FTeskuBatchLockScope Guard(Lock);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Batch = FindBatch(BatchId);
	if (Batch.HasError()) { return MakeError(Batch.StealError()); }
	// A batch whose items are nearly all at rest is looked through, letting the lock go between pieces.
	if (Until.Equals(TEXT("settled"), ESearchCase::IgnoreCase)) { return MakeValue(IsSettled(Batch.GetValue(), true)); }
	return MakeValue(Whole(Batch.GetValue(), TEXT("version")) > Since);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::Wait(const FString& BatchId, int64 Since, double Timeout, const FString& Until) const
{
	const double Deadline = FPlatformTime::Seconds() + FMath::Max(Timeout, 0.0);
	while (true)
	{
		const int64 Looked = Revision();
		TValueOrError<bool, FTeskuError> Done = IsWaitDone(BatchId, Since, Until);
		if (Done.HasError()) { return MakeError(Done.StealError()); }
		if (Done.GetValue()) { return WaitResult(BatchId, Since, false); }
		// The game thread never waits: a caller there polls IsWaitDone from a timer instead.
		if (IsInGameThread() || FPlatformTime::Seconds() >= Deadline) { return WaitResult(BatchId, Since, true); }
		// Between looks the wait watches the revision, which needs no lock, and looks again as soon
		// as anything changed; at the latest after the usual pause, as it always did.
		const double LookAgainAt = FMath::Min(FPlatformTime::Seconds() + WaitCheckSeconds, Deadline);
		while (Revision() == Looked && FPlatformTime::Seconds() < LookAgainAt) { FPlatformProcess::Sleep(WaitChangeSeconds); }
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::WaitResult(const FString& BatchId, int64 Since, bool bTimedOut) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Status(BatchId, Since, WaitPageLimit, {}, false, 0, WaitPageLimit);
	if (Answer.HasError()) { return Answer; }
	Answer.GetValue()->SetBoolField(TEXT("timed_out"), bTimedOut);
	return Answer;
}
