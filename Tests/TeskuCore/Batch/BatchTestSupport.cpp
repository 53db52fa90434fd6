/*
 * Gives the batch suites direct access to the private side of an FTeskuBatchEngine, and a stage
 * provider whose answers they script. Many wrappers find records by id through Batch and Item and
 * pass them to an engine member with the engine lock already held; the lookups take that lock
 * again, so it has to be re-entrant. A batch record handed out is the object in the engine's
 * table, shared by pointer, so editing it edits the engine's state. On the other side,
 * FScriptedOperations claims targets in Validate and frees them in Release, with a mutex of its
 * own around its lists.
 */
#include "BatchTestSupport.h"

#include <thread>

#include <gtest/gtest.h>
#include "Batch/TeskuBatchStore.h"
#include "HAL/Event.h"
#include "Misc/ScopeLock.h"
#include "Batch/TeskuBatchWorkerPool.h"
#include "TeskuJson.h"

namespace
{
	TSharedPtr<FJsonObject> Required(const TSharedPtr<FJsonObject>& Object, const char* What)
	{
		// EXPECT only records the failure and lets the test run on, so a null record still reaches
		// the caller.
		EXPECT_TRUE(Object.IsValid()) << "no " << What;
		return Object;
	}
}

TSharedPtr<FJsonObject> FTeskuBatchEngineTesting::Batch(FTeskuBatchEngine& Engine, const FString& BatchId)
{
	// What a test looks at is what every call of the engine sees: the stored batches once read.
	Engine.AwaitLoad();
	FScopeLock Guard(&Engine.Lock);
	const TSharedPtr<FJsonObject>* Found = Engine.BatchTable.Find(BatchId);
	return Found ? *Found : nullptr;
}

TSharedPtr<FJsonObject> FTeskuBatchEngineTesting::Item(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId)
{
	// Awaited before the guard, so the wait is over before the lock is held; Batch below then
	// awaits and locks once more on the same thread.
	Engine.AwaitLoad();
	FScopeLock Guard(&Engine.Lock);
	return FTeskuBatchEngine::FindItem(Batch(Engine, BatchId), ItemId, FString());
}

TSharedPtr<FTeskuBatchStageContext> FTeskuBatchEngineTesting::MakeContext(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId)
{
	return Engine.MakeContext(Required(Batch(Engine, BatchId), "batch"), Required(Item(Engine, BatchId, ItemId), "item"), Engine.CurrentGeneration());
}

void FTeskuBatchEngineTesting::SubmitFailed(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, const FTeskuBatchFailure& Failure)
{
	Engine.SubmitFailed(Required(Batch(Engine, BatchId), "batch"), Required(Item(Engine, BatchId, ItemId), "item"), Failure);
}

void FTeskuBatchEngineTesting::ChangeItem(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, TFunctionRef<void(const TSharedPtr<FJsonObject>&)> Change)
{
	// One guard spans lookup, change, touch and save, so other users of the lock see the item
	// either before or after the whole step.
	FScopeLock Guard(&Engine.Lock);
	const TSharedPtr<FJsonObject> Record = Required(Batch(Engine, BatchId), "batch");
	const TSharedPtr<FJsonObject> Found = Required(Item(Engine, BatchId, ItemId), "item");
	// Required has already failed the test by now; returning here keeps Change from being handed a
	// null item.
	if (!Record.IsValid() || !Found.IsValid()) { return; }
	// Change runs first so that Touch and SaveBatch work on the altered record; a save made
	// earlier would miss the edit.
	Change(Found);
	Engine.Touch(Record, Found);
	Engine.SaveBatch(Record, Found);
}

void FTeskuBatchEngineTesting::Finish(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, const FString& State, const FString& Reason)
{
	FScopeLock Guard(&Engine.Lock);
	const TSharedPtr<FJsonObject> Record = Batch(Engine, BatchId);
	const TSharedPtr<FJsonObject> Found = Item(Engine, BatchId, ItemId);
	// The save follows under the same guard, as in Advance below, so what is written is the state
	// this call produced. The lookups are passed on unchecked, null included.
	Engine.Finish(Record, Found, State, Reason);
	Engine.SaveBatch(Record, Found);
}

void FTeskuBatchEngineTesting::Advance(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId)
{
	FScopeLock Guard(&Engine.Lock);
	const TSharedPtr<FJsonObject> Record = Batch(Engine, BatchId);
	const TSharedPtr<FJsonObject> Found = Item(Engine, BatchId, ItemId);
	Engine.Advance(Record, Found);
	Engine.SaveBatch(Record, Found);
}

void FTeskuBatchEngineTesting::Settle(FTeskuBatchEngine& Engine, const FString& BatchId)
{
	FScopeLock Guard(&Engine.Lock);
	Engine.Settle(Batch(Engine, BatchId));
}

void FTeskuBatchEngineTesting::Event(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Kind)
{
	FScopeLock Guard(&Engine.Lock);
	Engine.Event(Batch(Engine, BatchId), nullptr, Kind, FString());
}

void FTeskuBatchEngineTesting::Pause(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Reason)
{
	FScopeLock Guard(&Engine.Lock);
	Engine.Pause(Batch(Engine, BatchId), Reason);
}

void FTeskuBatchEngineTesting::AddError(FTeskuBatchEngine& Engine, const FString& Where, const FString& Message)
{
	Engine.AddError(Where, Message);
}

double FTeskuBatchEngineTesting::PollDelay(FTeskuBatchEngine& Engine, const FString& Stage, int32 Polls)
{
	FScopeLock Guard(&Engine.Lock);
	return Engine.PollDelay(Stage, Polls);
}

TSharedPtr<FJsonObject> FTeskuBatchEngineTesting::FindItem(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Id, const FString& Key)
{
	FScopeLock Guard(&Engine.Lock);
	return FTeskuBatchEngine::FindItem(Batch(Engine, BatchId), Id, Key);
}

bool FTeskuBatchEngineTesting::SaveBatch(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Record, const TSharedPtr<FJsonObject>& Found)
{
	FScopeLock Guard(&Engine.Lock);
	return Engine.SaveBatch(Record, Found);
}

bool FTeskuBatchEngineTesting::IsSettled(FTeskuBatchEngine& Engine, const FString& BatchId)
{
	FScopeLock Guard(&Engine.Lock);
	return Engine.IsSettled(Batch(Engine, BatchId));
}

bool FTeskuBatchEngineTesting::EveryItemStateLettingGo(FTeskuBatchEngine& Engine, const FString& BatchId, TFunctionRef<bool(const FString& BatchState, const FString& ItemState)> Holds)
{
	// Looked up before the guard, so Batch has already let go of its own hold and the engine call
	// runs with the lock taken once. A re-entrant lock held twice would stay closed to other
	// threads after a single unlock.
	const TSharedPtr<FJsonObject> Record = Batch(Engine, BatchId);
	FScopeLock Guard(&Engine.Lock);
	return Engine.EveryItemStateLettingGo(Record, Holds);
}

FString FTeskuBatchEngineTesting::DependencyState(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId)
{
	FScopeLock Guard(&Engine.Lock);
	return Engine.DependencyState(Batch(Engine, BatchId), Item(Engine, BatchId, ItemId));
}

void FTeskuBatchEngineTesting::RunWithoutScheduler(FTeskuBatchEngine& Engine)
{
	FScopeLock Guard(&Engine.Lock);
	// Raising the number, say from 3 to 4, makes a generation read before this call differ from
	// the engine's present one.
	Engine.Generation.fetch_add(1);
	Engine.bStopping.store(false);
	Engine.Workers = MakeShared<FTeskuBatchWorkerPool>(Engine.EngineOptions.WorkerCount, TEXT("TeskuBatch"));
}

bool FTeskuBatchEngineTesting::IsInFlight(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, bool bPoll)
{
	FScopeLock Guard(&Engine.Lock);
	// Polls are tracked apart from other running work under the same (batch, item) pair, so an
	// item can be in one set and not in the other.
	return (bPoll ? Engine.InFlightPolls : Engine.InFlight).Contains(MakeTuple(BatchId, ItemId));
}

bool FTeskuBatchEngineTesting::IsLocalBusy(FTeskuBatchEngine& Engine)
{
	FScopeLock Guard(&Engine.Lock);
	return Engine.bLocalBusy;
}

// The counter is read with load() and without the engine lock, so the answer may be out of date as
// soon as other threads run.
int32 FTeskuBatchEngineTesting::PendingLocal(FTeskuBatchEngine& Engine) { return Engine.PendingLocalCount.load(); }

void FTeskuBatchEngineTesting::RunQueuedLocal(FTeskuBatchEngine& Engine) { Engine.RunLocalPieces(true); }

void FTeskuBatchEngineTesting::Recover(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Record)
{
	FScopeLock Guard(&Engine.Lock);
	Engine.Recover(Record);
}

void FTeskuBatchEngineTesting::TaskDone(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, int64 Generation, bool bLocal)
{
	// The generation comes from the test and not from the engine, so a test can report a task that
	// belongs to an older run. No lock is taken here.
	Engine.TaskDone(MakeTuple(BatchId, ItemId), Generation, bLocal);
}

// A wait of 0 ms returns at once, signalled or not, so the test does not block.
bool FTeskuBatchEngineTesting::TakeWake(FTeskuBatchEngine& Engine) { return Engine.WakeEvent->Wait(0); }

bool FTeskuBatchEngineTesting::IsLockFreeForOthers(FTeskuBatchEngine& Engine)
{
	bool bFree = false;
	// The question needs a thread of its own: a re-entrant lock would let the calling thread in
	// even while that thread holds it. The helper also unlocks what it locked, because a lock must
	// be released by its owner.
	std::thread Other([&Engine, &bFree]()
		{
			bFree = Engine.Lock.TryLock();
			if (bFree) { Engine.Lock.Unlock(); }
		});
	// Joining before the read makes the helper's write to bFree visible and keeps the captured
	// references alive while it runs.
	Other.join();
	return bFree;
}

void FTeskuBatchEngineTesting::Adopt(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Record)
{
	FScopeLock Guard(&Engine.Lock);
	// The record goes into the table under its own "id" and is not saved, so it must be non-null
	// and carry that field.
	Engine.BatchTable.Add(Record->GetStringField(TEXT("id")), Record);
}

namespace BatchTest
{
	TSharedPtr<FJsonObject> Json(const std::string& Text)
	{
		const TSharedPtr<FJsonObject> Object = FTeskuBatchStore::FromText(FString(Text.c_str()));
		EXPECT_TRUE(Object.IsValid()) << "not a JSON object: " << Text;
		// An empty object replaces a failed parse, so a test that has already been marked as
		// failed can go on without a null dereference.
		return Object.IsValid() ? Object : MakeShared<FJsonObject>();
	}

	std::string Text(const TSharedPtr<FJsonObject>& Object) { return Utf8(FTeskuBatchStore::ToText(Object)); }

	std::string Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Name) : nullptr;
		// The type is checked before the read, so nothing is converted: a number 5 gives "" and
		// not "5". A null object, a missing field and a field of another type all look like an
		// empty string.
		return Value.IsValid() && Value->Type == EJson::String ? Utf8(Value->AsString()) : std::string();
	}

	double Num(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Name) : nullptr;
		// As with Str, a wrong type is not converted: the string "3" reads as 0, just like a
		// missing field.
		return Value.IsValid() && Value->Type == EJson::Number ? Value->AsNumber() : 0.0;
	}

	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Name) : nullptr;
		return Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
	}

	TArray<TSharedPtr<FJsonValue>> Arr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Name) : nullptr;
		return Value.IsValid() && Value->Type == EJson::Array ? Value->AsArray() : TArray<TSharedPtr<FJsonValue>>();
	}

	std::vector<std::string> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		std::vector<std::string> Out;
		// Elements are not filtered by type, so the result has as many entries as the array.
		for (const TSharedPtr<FJsonValue>& Value : Arr(Object, Name)) { Out.push_back(Utf8(Value->AsString())); }
		return Out;
	}

	TSharedPtr<FJsonObject> Path(const TSharedPtr<FJsonObject>& Object, std::initializer_list<const TCHAR*> Names)
	{
		TSharedPtr<FJsonObject> At = Object;
		// Obj answers null for a null object, so a missing step carries through: if "a" is absent,
		// the later lookup of "b" gets null and stays null. With no names the object itself comes
		// back.
		for (const TCHAR* Name : Names) { At = Obj(At, Name); }
		return At;
	}

	TSharedPtr<FJsonObject> Request(int32 Count, const std::string& Pipeline, const std::string& ItemMembers, const std::string& RequestMembers)
	{
		// The request is glued together as text and parsed at the end. Count 2 with pipeline "p"
		// gives {"items":[{"key":"k1","pipeline":"p"},{"key":"k2","pipeline":"p"}]}; Count 0 gives
		// an empty list. The extra members are raw JSON such as "\"a\":1", without a leading
		// comma, and nothing is escaped.
		std::string Text = "{\"items\":[";
		for (int32 Index = 1; Index <= Count; ++Index)
		{
			if (Index > 1) { Text += ","; }
			Text += "{\"key\":\"k" + std::to_string(Index) + "\",\"pipeline\":\"" + Pipeline + "\"";
			if (!ItemMembers.empty()) { Text += "," + ItemMembers; }
			Text += "}";
		}
		Text += "]";
		if (!RequestMembers.empty()) { Text += "," + RequestMembers; }
		return Json(Text + "}");
	}

	FString BatchIdOf(const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>& Answer)
	{
		// The error's message is read only when there is an error; a failed answer then yields an
		// empty id and the test goes on.
		EXPECT_TRUE(Answer.HasValue()) << (Answer.HasError() ? Utf8(Answer.GetError().Message) : std::string());
		return Answer.HasValue() ? Answer.GetValue()->GetStringField(TEXT("batch_id")) : FString();
	}

	TArray<TSharedPtr<FJsonObject>> ReadFolder(FTeskuBatchStore& Owner) { return FTeskuBatchStore::ReadFolder(Owner.Folder()); }

	// The position is padded to at least four digits: batch "b" and position 3 give "b-0003".
	FString ItemId(const FString& BatchId, int32 Position) { return FString::Printf(TEXT("%s-%04d"), *BatchId, Position); }
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FScriptedOperations::Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	const FString Key = Item->GetStringField(TEXT("key"));
	// The hook runs before the mutex is taken, so it may call Validated, Released or Claims;
	// std::mutex is not re-entrant, and under the guard those calls would lock it twice.
	if (OnValidate) { OnValidate(Key); }
	std::lock_guard<std::mutex> Guard(Mutex);
	// Recorded before the refusals below, so refused items are listed too.
	ValidatedKeys.push_back(Utf8(Key));
	// FString's == ignores case, so a RefuseKey of "K1" also refuses "k1". An empty RefuseKey
	// refuses no item here.
	if (!RefuseKey.IsEmpty() && Key == RefuseKey) { return MakeError(Refusal); }
	const TSharedPtr<FJsonObject> Spec = BatchTest::Obj(Item, TEXT("spec"));
	// The temporary string behind c_str() lives until the end of this full expression, by which
	// time FString has copied it.
	const FString Target = Spec.IsValid() ? BatchTest::Str(Spec, TEXT("target")).c_str() : "";
	if (bClaimTargets && !Target.IsEmpty())
	{
		// The holder is not compared, so even the item that holds the target is refused until
		// Release frees it.
		if (ClaimedBy.Contains(Target))
		{
			return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, FString::Printf(TEXT("%s is claimed already"), *Target), TEXT("target_busy")));
		}
		ClaimedBy.Add(Target, Item->GetStringField(TEXT("id")));
	}
	return MakeValue(Spec);
}

void FScriptedOperations::Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	ReleasedKeys.push_back(Utf8(Item->GetStringField(TEXT("key"))));
	const FString Id = Item->GetStringField(TEXT("id"));
	for (auto It = ClaimedBy.CreateIterator(); It; ++It)
	{
		// Claims are found by the item's id, and the whole map is walked because one item may hold
		// several targets. RemoveCurrent keeps the iterator usable while entries go.
		if (It->Value == Id) { It.RemoveCurrent(); }
	}
}

TValueOrError<void, FTeskuBatchFailure> FScriptedOperations::Submit(FTeskuBatchStageContext& Context)
{
	// Submit and Poll answer with a transient failure by default; a suite that needs a stage to
	// succeed overrides them.
	return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("not scripted")));
}

TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> FScriptedOperations::Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId)
{
	return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, TEXT("not scripted")));
}

std::vector<std::string> FScriptedOperations::Validated() const
{
	// The list is copied under the mutex, so a test can read its copy while workers go on adding
	// keys.
	std::lock_guard<std::mutex> Guard(Mutex);
	return ValidatedKeys;
}

std::vector<std::string> FScriptedOperations::Released() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return ReleasedKeys;
}

TSet<FString> FScriptedOperations::Claims() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	TSet<FString> Out;
	// Only the claimed targets are given out, not the ids of the items that hold them.
	for (const TPair<FString, FString>& Claim : ClaimedBy) { Out.Add(Claim.Key); }
	return Out;
}
