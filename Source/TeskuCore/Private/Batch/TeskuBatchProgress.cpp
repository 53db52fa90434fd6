// How items move between stages and to their end, how the end of one item reaches the items that
// depend on it, and when a batch is done.
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuJson.h"
#include "TeskuJsonRead.h"

using namespace TeskuBatch;

namespace
{
	/** The longest a look over a batch's items holds the lock before it lets others in, and how
	 *  long it then stays out (a waiting thread needs a moment to take it). */
	constexpr double LookHoldSeconds = 0.002;
	constexpr double LookHandOffSeconds = 0.0001;
	/** Items between two looks at the clock. */
	constexpr int32 LookCheckEvery = 64;
	/** Changes of the batch a look starts again after; then it looks in one hold. */
	constexpr int32 LookMostRestarts = 3;

	/** End states that block the items waiting for them. */
	bool BlocksDependants(const FString& State) { return IsTerminalState(State) && State != TEXT("succeeded"); }

	bool DependsOn(const TSharedPtr<FJsonObject>& Item, const FString& Id) { return ContainsName(Strings(Item, TEXT("depends_on")), Id); }

	/** The state of the item at Index of the submission order, read in place (empty when it has
	 *  none); false when no item stands there. */
	bool ItemStateAt(const TArray<TSharedPtr<FJsonValue>>& Order, const FJsonObject& Records, int32 Index, FString& Id, FString& State)
	{
		static const FString StateKey(TEXT("state"));
		const TSharedPtr<FJsonValue>& Entry = Order[Index];
		if (!Entry.IsValid() || Entry->Type != EJson::String || !Entry->TryGetString(Id)) { return false; }
		const TSharedPtr<FJsonValue>* Found = Records.Values.Find(Id);
		const TSharedPtr<FJsonObject>* Item = Found ? ItemRecord(*Found) : nullptr;
		if (!Item) { return false; }
		const TSharedPtr<FJsonValue>* Value = (*Item)->Values.Find(StateKey);
		if (!Value || !Value->IsValid() || (*Value)->Type != EJson::String || !(*Value)->TryGetString(State)) { State.Reset(); }
		return true;
	}
}

void FTeskuBatchEngine::Advance(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	const FString Pipeline = Str(Item, TEXT("pipeline"));
	const FString Stage = Str(Item, TEXT("stage"));
	const TArray<FString> Names = StartStages(Pipeline);
	int32 Index = INDEX_NONE;
	for (int32 Position = 0; Position < Names.Num(); ++Position)
	{
		if (Names[Position] == Stage) { Index = Position; break; }
	}
	const int32 Next = Index + 1;
	if (!Names.IsValidIndex(Next) || Str(Item, TEXT("stop_at")) == Stage)
	{
		Finish(Batch, Item, TEXT("succeeded"), FString());
		return;
	}
	Item->SetStringField(TEXT("stage"), Names[Next]);
	const TSharedPtr<FJsonObject> Stages = EnsureObject(Item, TEXT("stages"));
	if (!Obj(Stages, *Names[Next]).IsValid()) { Stages->SetObjectField(Names[Next], NewStageRecord(1, {})); }
	Item->SetStringField(TEXT("state"), IsLocalStage(Pipeline, Names[Next]) ? TEXT("local_queued") : TEXT("queued"));
	Item->SetStringField(TEXT("reason"), FString());
	Touch(Batch, Item);
}

void FTeskuBatchEngine::Finish(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& State, const FString& Reason)
{
	Item->SetStringField(TEXT("state"), State);
	Item->SetStringField(TEXT("reason"), Reason);
	Event(Batch, Item, State, Reason);
	Touch(Batch, Item);
	Operations->Release(Batch, Item);
	if (!BlocksDependants(State)) { return; }

	const FString Id = Str(Item, TEXT("id"));
	const FString Key = Str(Item, TEXT("key"));
	for (const TSharedPtr<FJsonObject>& Dependant : OrderedItems(Batch))
	{
		const FString DependantState = Str(Dependant, TEXT("state"));
		if ((DependantState == TEXT("queued") || DependantState == TEXT("local_queued")) && DependsOn(Dependant, Id))
		{
			Finish(Batch, Dependant, TEXT("blocked"), FString::Printf(TEXT("depends on %s, which is %s"), *Key, *State));
		}
	}
}

void FTeskuBatchEngine::Fail(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& Message, const FString& Code,
	const TSharedPtr<FJsonObject>& Detail)
{
	if (const TSharedPtr<FJsonObject> Stage = CurrentStage(Item))
	{
		Stage->SetStringField(TEXT("status"), TEXT("failed"));
		TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetStringField(TEXT("message"), Message);
		if (Code.IsEmpty()) { Error->SetField(TEXT("code"), MakeShared<FJsonValueNull>()); }
		else { Error->SetStringField(TEXT("code"), Code); }
		if (Detail.IsValid())
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Detail->Values) { Error->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value)); }
		}
		Stage->SetObjectField(TEXT("error"), Error);
	}
	Finish(Batch, Item, TEXT("failed"), Message);
}

FString FTeskuBatchEngine::DependencyState(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) const
{
	bool bReady = true;
	for (const FString& Id : Strings(Item, TEXT("depends_on")))
	{
		const FString State = Str(FindItem(Batch, Id, FString()), TEXT("state"));
		if (BlocksDependants(State)) { return TEXT("failed"); }
		if (State != TEXT("succeeded")) { bReady = false; }
	}
	return bReady ? TEXT("ready") : TEXT("waiting");
}

void FTeskuBatchEngine::UnblockDependants(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	const FString Id = Str(Item, TEXT("id"));
	for (const TSharedPtr<FJsonObject>& Dependant : OrderedItems(Batch))
	{
		if (Str(Dependant, TEXT("state")) != TEXT("blocked") || !DependsOn(Dependant, Id)) { continue; }
		const bool bLocal = IsLocalStage(Str(Dependant, TEXT("pipeline")), Str(Dependant, TEXT("stage")));
		Dependant->SetStringField(TEXT("state"), bLocal ? TEXT("local_queued") : TEXT("queued"));
		Dependant->SetStringField(TEXT("reason"), FString());
		Touch(Batch, Dependant);
		UnblockDependants(Batch, Dependant);
	}
}

void FTeskuBatchEngine::Settle(const TSharedPtr<FJsonObject>& Batch, bool bMayLetGo)
{
	auto IsSettling = [](const FString& State) { return State == TEXT("active") || State == TEXT("cancelled"); };
	if (!IsSettling(Str(Batch, TEXT("state")))) { return; }
	// The first item not ended answers: a large batch that runs is not read through under the lock.
	// A batch whose items have nearly all ended is, and may let the lock go meanwhile; its state is
	// then the one the look ended on.
	const bool bEnded = bMayLetGo ? EveryItemStateLettingGo(Batch, [&IsSettling](const FString& BatchState, const FString& ItemState)
										{ return IsSettling(BatchState) && IsTerminalState(ItemState); })
								  : EveryItemState(Batch, [](const FString& ItemState) { return IsTerminalState(ItemState); });
	if (!bEnded || !IsSettling(Str(Batch, TEXT("state")))) { return; }
	Batch->SetStringField(TEXT("state"), TEXT("done"));
	Event(Batch, nullptr, TEXT("done"), FString());
	Bump(Batch);
	SaveBatchLater(Batch, nullptr);
}

void FTeskuBatchEngine::CancelIfRequeued(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	// The scheduler never sends an item whose cancel was asked: left waiting, it would keep its
	// batch from settling. No run exists for it, so it can end now.
	const FString State = Str(Item, TEXT("state"));
	if ((State == TEXT("queued") || State == TEXT("local_queued")) && Bool(Item, TEXT("cancel_requested")))
	{
		Finish(Batch, Item, TEXT("cancelled"), TEXT("cancelled on request"));
	}
}

bool FTeskuBatchEngine::IsSettled(const TSharedPtr<FJsonObject>& Batch, bool bMayLetGo) const
{
	// Settled is every item at rest, or for a paused batch no item in the cloud (an item in the
	// cloud is never at rest): the first item that breaks the one that applies answers, so a wait
	// on a large moving batch looks at few items under the lock.
	if (bMayLetGo)
	{
		return EveryItemStateLettingGo(Batch, [](const FString& BatchState, const FString& State)
			{ return BatchState == TEXT("paused") ? !IsInCloudState(State) : IsAtRestState(State); });
	}
	const bool bPaused = Str(Batch, TEXT("state")) == TEXT("paused");
	return EveryItemState(Batch, [bPaused](const FString& State) { return bPaused ? !IsInCloudState(State) : IsAtRestState(State); });
}

bool FTeskuBatchEngine::EveryItemStateLettingGo(const TSharedPtr<FJsonObject>& Batch, TFunctionRef<bool(const FString& BatchState, const FString& ItemState)> Holds) const
{
	static const FString OrderKey(TEXT("order"));
	int32 Restarts = 0;
	bool bMayLetGo = true;
	while (true)
	{
		const FString BatchState = Str(Batch, TEXT("state"));
		const int64 Version = Whole(Batch, TEXT("version"));
		// The order's value is held, so that it outlives a replacement while the lock is let go.
		const TSharedPtr<FJsonValue>* OrderField = Batch->Values.Find(OrderKey);
		const TSharedPtr<FJsonValue> OrderValue = OrderField ? *OrderField : nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Order = OrderValue.IsValid() && OrderValue->Type == EJson::Array ? &OrderValue->AsArray() : nullptr;
		const TSharedPtr<FJsonObject> Records = Obj(Batch, TEXT("items"));
		double HeldSince = FPlatformTime::Seconds();
		bool bChanged = false;
		FString Id;
		FString State;
		for (int32 Index = 0; Order && Records.IsValid() && Index < Order->Num(); ++Index)
		{
			if (bMayLetGo && (Index & (LookCheckEvery - 1)) == 0 && Index > 0 && FPlatformTime::Seconds() - HeldSince > LookHoldSeconds)
			{
				{
					FTeskuBatchUnlockScope Between(Lock);
					FPlatformProcess::Sleep(LookHandOffSeconds);
				}
				HeldSince = FPlatformTime::Seconds();
				if (Whole(Batch, TEXT("version")) != Version || Str(Batch, TEXT("state")) != BatchState)
				{
					bChanged = true;
					break;
				}
			}
			if (ItemStateAt(*Order, *Records, Index, Id, State) && !Holds(BatchState, State)) { return false; }
		}
		if (!bChanged) { return true; }
		bMayLetGo = ++Restarts < LookMostRestarts;
	}
}

bool FTeskuBatchEngine::EveryItemState(const TSharedPtr<FJsonObject>& Batch, TFunctionRef<bool(const FString&)> Holds)
{
	// In submission order, as OrderedItems finds the items, each state read in place.
	const TArray<TSharedPtr<FJsonValue>>* Order = TeskuJsonRead::ArrayField(Batch, TEXT("order"));
	const TSharedPtr<FJsonObject> Records = Obj(Batch, TEXT("items"));
	FString Id;
	FString State;
	for (int32 Index = 0; Order && Records.IsValid() && Index < Order->Num(); ++Index)
	{
		if (ItemStateAt(*Order, *Records, Index, Id, State) && !Holds(State)) { return false; }
	}
	return true;
}
