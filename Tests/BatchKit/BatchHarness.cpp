#include "BatchHarness.h"

#include <gtest/gtest.h>
#include "Batch/TeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "Dom/JsonObject.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	TSharedRef<ITeskuBatchStore> NewStore(FBatchHarness::EStore Kind, const FString& Folder)
	{
		if (Kind == FBatchHarness::EStore::Folder) { return MakeShared<FTeskuBatchStore>(Folder); }
		return MakeShared<FTeskuMemoryBatchStore>();
	}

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

FBatchHarness::FBatchHarness(FTeskuBatchEngineOptions InOptions, EStore InStore)
	: Options(MoveTemp(InOptions))
	, StoreKind(InStore)
	, ProviderRef(MakeShared<FFakeStageProvider>())
	, StoreRef(NewStore(InStore, Temp / TEXT("batches")))
{
	// The check every provider relies on: nothing that can start a run leaves before the store
	// holds the node and the run-sent mark.
	ProviderRef->SetPointHook([this](const FString& Point, const FString& Key, const FString& Stage)
	{
		if (Point != TEXT("run_sending")) { return; }
		TSharedPtr<FJsonObject> Record;
		FindItem(Stored(), Key, Stage, Record);
		bool bSent = false;
		const TSharedPtr<FJsonObject>* Ids = nullptr;
		FString Node;
		if (!Record.IsValid() || !Record->TryGetBoolField(TEXT("run_sent"), bSent) || !bSent || !Record->TryGetObjectField(TEXT("ids"), Ids)
			|| !(*Ids)->TryGetStringField(TEXT("node_id"), Node) || Node.IsEmpty())
		{
			StoreViolations.push_back(Key.ToUtf8() + "/" + Stage.ToUtf8());
		}
	});
	MakeEngine();
}

FBatchHarness::~FBatchHarness()
{
	EnginePtr.Reset();
}

void FBatchHarness::MakeEngine()
{
	EnginePtr = MakeUnique<FTeskuBatchEngine>(ProviderRef, StoreRef, Options);
}

bool FBatchHarness::Start()
{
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
	EnginePtr.Reset();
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

bool FBatchHarness::Settle(const FString& BatchId, double TimeoutSeconds)
{
	const bool bSettled = PumpUntil([this, &BatchId]()
	{
		const TValueOrError<bool, FTeskuError> Done = EnginePtr->IsWaitDone(BatchId, 0, TEXT("settled"));
		return Done.HasValue() && Done.GetValue();
	}, TimeoutSeconds);
	if (!bSettled) { return false; }
	// Once every item has ended, the scheduler's next pass makes the batch "done".
	PumpUntil([this, &BatchId]()
	{
		const TSharedPtr<FJsonObject> Summary = Status(BatchId);
		FString State;
		Summary->TryGetStringField(TEXT("state"), State);
		if (State != TEXT("active") && State != TEXT("cancelled")) { return true; }
		const TSharedPtr<FJsonObject>* Counts = nullptr;
		if (!Summary->TryGetObjectField(TEXT("counts"), Counts)) { return true; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Count : (*Counts)->Values)
		{
			if (Count.Key == TEXT("awaiting_review") || Count.Key == TEXT("held")) { return true; }
		}
		return false;
	}, 5.0);
	return true;
}

TSharedPtr<FJsonObject> FBatchHarness::Status(const FString& BatchId)
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = EnginePtr->Status(BatchId, 0, 1, {}, true, 0, 1000);
	return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
}

TSharedPtr<FJsonObject> FBatchHarness::Item(const FString& BatchId, int32 Position)
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = EnginePtr->ItemDetail(BatchId, FString::Printf(TEXT("%s-%04d"), *BatchId, Position));
	return Answer.HasValue() ? Answer.GetValue() : MakeShared<FJsonObject>();
}

std::string FBatchHarness::State(const FString& BatchId, int32 Position)
{
	FString Value;
	Item(BatchId, Position)->TryGetStringField(TEXT("state"), Value);
	return Value.ToUtf8();
}

TArray<TSharedPtr<FJsonObject>> FBatchHarness::Stored()
{
	if (StoreKind == EStore::Folder) { return FTeskuBatchStore::ReadFolder(Folder()); }
	return StaticCastSharedRef<FTeskuMemoryBatchStore>(StoreRef)->LoadAll();
}

namespace BatchKit
{
	void ExpectOneRunPerItemStage(const FFakeBatchCloud& Cloud)
	{
		TMap<FString, int32> Counts;
		for (const FFakeRun& Run : Cloud.Runs()) { Counts.FindOrAdd(Run.Key + TEXT("/") + Run.Stage) += 1; }
		for (const TPair<FString, int32>& Count : Counts) { EXPECT_EQ(Count.Value, 1) << Count.Key.ToUtf8() << " has more than one run"; }
	}

	TMap<FString, int32> RunsByStage(const FFakeBatchCloud& Cloud)
	{
		TMap<FString, int32> Counts;
		for (const FFakeRun& Run : Cloud.Runs()) { Counts.FindOrAdd(Run.Stage.ToLower()) += 1; }
		return Counts;
	}
}
