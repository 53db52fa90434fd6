/*
 * Runs a batch engine on the test's thread and checks what it leaves behind. A harness builds a
 * store and an engine over stage operations; tests start it, submit a batch and pump the loop
 * until the batch settles, then read items back from the engine or the store. With the fake
 * provider, a hook looks into the store at each run request and collects violations under a mutex.
 * The BatchKit functions compare stored records with the cloud's runs and the provider's claims. A
 * restart must drop the old engine before making the next.
 */
#include "BatchHarness.h"

#include <gtest/gtest.h>
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuBatchStoreTesting.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	/** The states an item never leaves by itself. */
	bool HasEnded(const FString& State)
	{
		// A missing state reads as an empty text and so counts as not ended. Items that wait for a
		// review or are held are not listed, as they may still go on.
		return State == TEXT("succeeded") || State == TEXT("failed") || State == TEXT("rejected") || State == TEXT("cancelled") || State == TEXT("stopped") || State == TEXT("blocked");
	}

	// The folder matters only to the folder store; the memory store ignores it.
	TSharedRef<ITeskuBatchStore> NewStore(FBatchHarness::EStore Kind, const FString& Folder)
	{
		if (Kind == FBatchHarness::EStore::Folder) { return MakeShared<FTeskuBatchStore>(Folder); }
		return MakeShared<FTeskuMemoryBatchStore>();
	}

	// The first item with this key wins, across all batches. The item is returned even when it has
	// no such stage; OutStage is then left as it was, so callers must check it separately.
	TSharedPtr<FJsonObject> FindItem(const TArray<TSharedPtr<FJsonObject>>& Batches, const FString& Key, const FString& Stage, TSharedPtr<FJsonObject>& OutStage)
	{
		for (const TSharedPtr<FJsonObject>& Batch : Batches)
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Batch->GetObjectField(TEXT("items"))->Values)
			{
				const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
				if (Item->GetStringField(TEXT("key")) != Key) { continue; }
				const TSharedPtr<FJsonObject>* Found = nullptr;
				if (Item->GetObjectField(TEXT("stages"))->TryGetObjectField(Stage, Found)) { OutStage = *Found; }
				return Item;
			}
		}
		return nullptr;
	}
}

// ProviderRef stays null and no hook is set, so Violations() stays empty here and says nothing
// about the order of saves. Temp is declared before the stores and so exists when their paths are
// built from it.
FBatchHarness::FBatchHarness(TSharedRef<ITeskuBatchOperations> InOperations, FTeskuBatchEngineOptions InOptions, EStore InStore)
	: Options(MoveTemp(InOptions))
	, StoreKind(InStore)
	, OperationsRef(MoveTemp(InOperations))
	, StoreRef(NewStore(InStore, Temp / TEXT("batches")))
	, FolderReader(MakeUnique<TeskuBatchStoreTesting::FFolderReader>(Temp / TEXT("batches")))
{
	MakeEngine();
}

FBatchHarness::FBatchHarness(FTeskuBatchEngineOptions InOptions, EStore InStore)
	: Options(MoveTemp(InOptions))
	, StoreKind(InStore)
	, ProviderRef(MakeShared<FFakeStageProvider>())
	, OperationsRef(ProviderRef.ToSharedRef())
	, StoreRef(NewStore(InStore, Temp / TEXT("batches")))
	, FolderReader(MakeUnique<TeskuBatchStoreTesting::FFolderReader>(Temp / TEXT("batches")))
{
	// The check every provider relies on: nothing that can start a run leaves before the store
	// holds the node and the run-sent mark. The folder is read at every run request, so the reader
	// parses only what changed since its last read: a whole read each time parsed the growing journal
	// again and again, holding the folder's file lock, and so every save of the engine, that long.
	ProviderRef->SetPointHook([this](const FString& Point, const FString& Key, const FString& Stage)
	{
		// The provider reports other points through the same hook; only the one just before a run
		// request matters here.
		if (Point != TEXT("run_sending")) { return; }
		// The lock covers both the folder reader, which keeps what it has read between calls, and
		// the list of violations.
		std::lock_guard<std::mutex> Guard(CheckMutex);
		TSharedPtr<FJsonObject> Record;
		FindItem(StoreKind == EStore::Folder ? FolderReader->Read() : Stored(), Key, Stage, Record);
		bool bSent = false;
		const TSharedPtr<FJsonObject>* Ids = nullptr;
		FString Node;
		// Any gap counts: no stage record, no run-sent mark or a false one, no ids, or a missing
		// or empty node id. The order matters, as Record and Ids are used only after the test that
		// fills them has passed.
		if (!Record.IsValid() || !Record->TryGetBoolField(TEXT("run_sent"), bSent) || !bSent || !Record->TryGetObjectField(TEXT("ids"), Ids)
			|| !(*Ids)->TryGetStringField(TEXT("node_id"), Node) || Node.IsEmpty())
		{
			// The violation is only noted here as "key/stage"; ExpectInvariants turns it into a
			// test failure later.
			StoreViolations.push_back(Key.ToUtf8() + "/" + Stage.ToUtf8());
		}
	});
	// The engine is made after the hook is set, so no run request can slip by unchecked.
	MakeEngine();
}

FBatchHarness::~FBatchHarness()
{
	// The engine has to go first. Members are destroyed in reverse order, so the reader, the mutex
	// and the violations list, all used by the hook, would otherwise be gone while the engine was
	// still shutting down.
	EnginePtr.Reset();
}

void FBatchHarness::MakeEngine()
{
	EnginePtr = MakeUnique<FTeskuBatchEngine>(OperationsRef, StoreRef, Options);
}

bool FBatchHarness::Start()
{
	// A failure is reported without ending the test, and the result lets the caller decide whether
	// to go on.
	const TValueOrError<void, FTeskuError> Started = EnginePtr->Start();
	EXPECT_TRUE(Started.HasValue()) << (Started.HasError() ? Started.GetError().Message.ToUtf8() : std::string());
	return Started.HasValue();
}

void FBatchHarness::Stop(bool bWait)
{
	EnginePtr->Stop(bWait);
}

bool FBatchHarness::Restart()
{
	// MakeEngine builds the new engine before its assignment drops the old one, so without this
	// reset two engines would exist at once over the same operations.
	EnginePtr.Reset();
	// A new folder store has to work from the files alone, as after a real restart. The memory
	// store is kept, because its records live only in that object and a new one would be empty.
	if (StoreKind == EStore::Folder) { StoreRef = NewStore(StoreKind, Folder()); }
	MakeEngine();
	return Start();
}

FString FBatchHarness::Submit(const TSharedPtr<FJsonObject>& Request)
{
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = EnginePtr->SubmitBatch(Request);
	EXPECT_TRUE(Answer.HasValue()) << (Answer.HasError() ? Answer.GetError().Message.ToUtf8() : std::string());
	return Answer.HasValue() ? Answer.GetValue()->GetStringField(TEXT("batch_id")) : FString();
}

bool FBatchHarness::PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds)
{
	return UE::Testing::PumpUntil(Condition, TimeoutSeconds);
}

bool FBatchHarness::PumpWhileMoving(TFunctionRef<bool()> Condition, double StallSeconds, double MaxSeconds)
{
	// The stall clock restarts whenever the revision changes. With StallSeconds at 30 and a last
	// change 10 seconds in, the wait gives up just after 40 seconds, even if MaxSeconds is far
	// off.
	int64 Seen = EnginePtr->Revision();
	double MovedAt = FPlatformTime::Seconds();
	bool bStalled = false;
	const bool bHeld = PumpUntil([&]()
	{
		// The condition is tested before the stall, so one that comes true late still counts as
		// held.
		if (Condition()) { return true; }
		const double Time = FPlatformTime::Seconds();
		const int64 Now = EnginePtr->Revision();
		if (Now != Seen)
		{
			Seen = Now;
			MovedAt = Time;
		}
		// A stall also returns true, as that is the only way to end the pump early; the last line
		// of the method tells the two apart.
		bStalled = Time - MovedAt > StallSeconds;
		return bStalled;
	}, MaxSeconds);
	return bHeld && !bStalled;
}

bool FBatchHarness::Settle(const FString& BatchId, double StallSeconds)
{
	const bool bSettled = PumpWhileMoving([this, &BatchId]()
	{
		// An error answer counts as not settled, so a batch that keeps giving errors ends through
		// the stall limit.
		const TValueOrError<bool, FTeskuError> Done = EnginePtr->IsWaitDone(BatchId, 0, TEXT("settled"));
		return Done.HasValue() && Done.GetValue();
	}, StallSeconds);
	if (!bSettled) { return false; }
	// Once every item has ended, the scheduler's next pass makes the batch "done".
	PumpUntil([this, &BatchId]()
	{
		const TSharedPtr<FJsonObject> Summary = Status(BatchId);
		FString State;
		Summary->TryGetStringField(TEXT("state"), State);
		// "cancelled" is waited on like "active", as it isn't the final state here. A failed
		// status call gives an empty object, hence an empty state, and ends the wait at once.
		if (State != TEXT("active") && State != TEXT("cancelled")) { return true; }
		const TSharedPtr<FJsonObject>* Counts = nullptr;
		if (!Summary->TryGetObjectField(TEXT("counts"), Counts)) { return true; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Count : (*Counts)->Values)
		{
			// Such items are at rest without having ended, so the batch can't become done by
			// itself and waiting longer would gain nothing. The presence of the key is enough; its
			// number isn't read.
			if (Count.Key == TEXT("awaiting_review") || Count.Key == TEXT("held")) { return true; }
		}
		return false;
	}, 5.0);
	return true;
}

TSharedPtr<FJsonObject> FBatchHarness::Status(const FString& BatchId)
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = EnginePtr->Status(BatchId, 0, 1, {}, true, 0, 1000);
	// A refusal gives an empty object instead of null, so callers can look up fields without a
	// null check.
	return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
}

TSharedPtr<FJsonObject> FBatchHarness::Item(const FString& BatchId, int32 Position)
{
	// The item id is the batch id, a dash and the position padded to four digits: position 3 of
	// batch "b" is "b-0003".
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = EnginePtr->ItemDetail(BatchId, FString::Printf(TEXT("%s-%04d"), *BatchId, Position));
	return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
}

std::string FBatchHarness::State(const FString& BatchId, int32 Position)
{
	FString Value;
	// An item that can't be read leaves the value empty, so a comparison with an expected state
	// fails instead of crashing.
	Item(BatchId, Position)->TryGetStringField(TEXT("state"), Value);
	return Value.ToUtf8();
}

TArray<TSharedPtr<FJsonObject>> FBatchHarness::Stored()
{
	// Under the folder's file lock, as the store's writes are, so a read beside a live writer never takes
	// the old snapshot with the journal already folded into a new one; and without touching the live
	// store, whose count of journal lines a load of it would set to what is on disk.
	if (StoreKind == EStore::Folder) { return FTeskuBatchStore::ReadFolder(Folder()); }
	// The cast holds only because NewStore makes a memory store for every kind except Folder; a
	// new kind of store needs its own branch here.
	return StaticCastSharedRef<FTeskuMemoryBatchStore>(StoreRef)->LoadAll();
}

namespace BatchKit
{
	void ExpectOneRunPerItemStage(const FFakeBatchCloud& Cloud)
	{
		TMap<FString, int32> Counts;
		// Runs are counted whatever attempt they belong to, so a stage that was deliberately tried
		// again fails here. RecordViolations weighs runs against attempts instead.
		for (const FFakeRun& Run : Cloud.Runs()) { Counts.FindOrAdd(Run.Key + TEXT("/") + Run.Stage) += 1; }
		for (const TPair<FString, int32>& Count : Counts) { EXPECT_EQ(Count.Value, 1) << Count.Key.ToUtf8() << " has more than one run"; }
	}

	TMap<FString, int32> RunsByStage(const FFakeBatchCloud& Cloud)
	{
		TMap<FString, int32> Counts;
		// Stage names are lowered, so the keys come out in lower case however the runs spell them.
		for (const FFakeRun& Run : Cloud.Runs()) { Counts.FindOrAdd(Run.Stage.ToLower()) += 1; }
		return Counts;
	}

	std::vector<std::string> RecordViolations(const TArray<TSharedPtr<FJsonObject>>& Batches, const FFakeBatchCloud& Cloud)
	{
		std::vector<std::string> Found;
		// Runs by item key and stage, as the cloud started them.
		TMap<FString, TArray<FString>> Started;
		// The stage is lowered here and again when the key is built from a record, so both sides
		// meet under the same key.
		for (const FFakeRun& Run : Cloud.Runs()) { Started.FindOrAdd(Run.Key + TEXT("/") + Run.Stage.ToLower()).Add(Run.Id); }
		for (const TSharedPtr<FJsonObject>& Batch : Batches)
		{
			const TSharedPtr<FJsonObject>* Items = nullptr;
			if (!Batch->TryGetObjectField(TEXT("items"), Items)) { continue; }
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
			{
				const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
				const FString Key = Item->GetStringField(TEXT("key"));
				FString State;
				Item->TryGetStringField(TEXT("state"), State);
				const bool bEnded = HasEnded(State);
				const TSharedPtr<FJsonObject>* Stages = nullptr;
				if (!Item->TryGetObjectField(TEXT("stages"), Stages)) { continue; }
				for (const TPair<FString, TSharedPtr<FJsonValue>>& StageEntry : (*Stages)->Values)
				{
					const TSharedPtr<FJsonObject> Stage = StageEntry.Value->AsObject();
					const FString Where = Key + TEXT("/") + StageEntry.Key.ToLower();
					// The ids of every attempt: the current one and those kept in its history.
					TArray<TSharedPtr<FJsonObject>> Attempts = {Stage};
					const TArray<TSharedPtr<FJsonValue>>* History = nullptr;
					if (Stage->TryGetArrayField(TEXT("history"), History))
					{
						for (const TSharedPtr<FJsonValue>& Old : *History)
						{
							// Each earlier attempt adds one to the number of runs allowed; history
							// entries that aren't objects don't.
							if (Old->Type == EJson::Object) { Attempts.Add(Old->AsObject()); }
						}
					}
					TArray<FString> Recorded;
					for (const TSharedPtr<FJsonObject>& Attempt : Attempts)
					{
						const TSharedPtr<FJsonObject>* Ids = nullptr;
						FString RunId;
						// An attempt without a run id still counts as an attempt, since it may
						// have ended before a run was started.
						if (Attempt->TryGetObjectField(TEXT("ids"), Ids) && (*Ids)->TryGetStringField(TEXT("execution_id"), RunId) && !RunId.IsEmpty()) { Recorded.Add(RunId); }
					}
					const TArray<FString> Runs = Started.FindRef(Where);
					// Fewer runs than attempts is fine, more is not: two runs for a stage with no
					// history read as "2 runs for 1 attempt(s)".
					if (Runs.Num() > Attempts.Num()) { Found.push_back(Where.ToUtf8() + ": " + std::to_string(Runs.Num()) + " runs for " + std::to_string(Attempts.Num()) + " attempt(s)"); }
					for (const FString& RunId : Recorded)
					{
						if (!Runs.Contains(RunId)) { Found.push_back(Where.ToUtf8() + ": recorded run " + RunId.ToUtf8() + " was never started"); }
					}
					// While an item is still going, a run may have started whose id isn't stored
					// yet, so unrecorded runs count only once the item has ended.
					if (!bEnded) { continue; }
					for (const FString& RunId : Runs)
					{
						if (!Recorded.Contains(RunId)) { Found.push_back(Where.ToUtf8() + ": run " + RunId.ToUtf8() + " is recorded by no attempt"); }
					}
				}
			}
		}
		return Found;
	}

	std::vector<std::string> LeftClaims(const TArray<TSharedPtr<FJsonObject>>& Batches, const FFakeStageProvider& Provider)
	{
		TSet<FString> Open;
		for (const TSharedPtr<FJsonObject>& Batch : Batches)
		{
			const TSharedPtr<FJsonObject>* Items = nullptr;
			if (!Batch->TryGetObjectField(TEXT("items"), Items)) { continue; }
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Items)->Values)
			{
				const TSharedPtr<FJsonObject> Item = Entry.Value->AsObject();
				FString State;
				Item->TryGetStringField(TEXT("state"), State);
				const bool bEnded = HasEnded(State);
				FString Target;
				const TSharedPtr<FJsonObject>* Spec = nullptr;
				// Only items that haven't ended may keep a claim on their target. A target shared
				// by an ended and an open item stays in the set, so its claim isn't reported.
				if (!bEnded && Item->TryGetObjectField(TEXT("spec"), Spec) && (*Spec)->TryGetStringField(TEXT("target"), Target)) { Open.Add(Target); }
			}
		}
		std::vector<std::string> Left;
		for (const FString& Claim : Provider.Claims())
		{
			if (!Open.Contains(Claim)) { Left.push_back(Claim.ToUtf8()); }
		}
		return Left;
	}

	void ExpectInvariants(FBatchHarness& Harness)
	{
		// The records are read once, so both checks judge the same state. Cloud() and Provider()
		// need the fake provider, so a harness built over other operations can't be passed here.
		// Each finding is a failure of its own, and none hides the next.
		const TArray<TSharedPtr<FJsonObject>> Batches = Harness.Stored();
		for (const std::string& Violation : RecordViolations(Batches, Harness.Cloud())) { ADD_FAILURE() << Violation; }
		for (const std::string& Claim : LeftClaims(Batches, Harness.Provider())) { ADD_FAILURE() << "claim " << Claim << " was never released"; }
		for (const std::string& Violation : Harness.Violations()) { ADD_FAILURE() << Violation << ": a run request left before its run-sent mark was on disk"; }
	}
}
