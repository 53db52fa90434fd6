// FBatchHarness: one batch engine over the fake stage provider, on a memory store or on a batches
// folder of its own, run on the test's (game) thread: submit, pump until something holds, stop,
// start, and restart from what the store holds; with the checks every run must pass.
#pragma once

#include <string>
#include <vector>
#include "Batch/TeskuBatchEngine.h"
#include "CoreMinimal.h"
#include "FakeStageProvider.h"
#include "TempFolder.h"

class ITeskuBatchStore;

class FBatchHarness
{
public:
	enum class EStore : uint8
	{
		Memory,
		Folder,
	};

	explicit FBatchHarness(FTeskuBatchEngineOptions InOptions = FTeskuBatchEngineOptions::Fast(), EStore InStore = EStore::Memory);
	~FBatchHarness();
	FBatchHarness(const FBatchHarness&) = delete;
	FBatchHarness& operator=(const FBatchHarness&) = delete;

	FTeskuBatchEngine& Engine() { return *EnginePtr; }
	FFakeStageProvider& Provider() { return *ProviderRef; }
	FFakeBatchCloud& Cloud() { return *ProviderRef->Cloud(); }
	const TSharedRef<ITeskuBatchStore>& Store() const { return StoreRef; }
	/** The batches folder (Folder stores). */
	FString Folder() const { return Temp / TEXT("batches"); }

	bool Start();
	void Stop(bool bWait = true);
	/** Stops and drops the engine and its store, then starts new ones on what the store holds. */
	bool Restart();

	/** The batch id, or empty (and a test failure) when refused. */
	FString Submit(const TSharedPtr<FJsonObject>& Request);
	/** Pumps the engine loop until Condition holds; false after TimeoutSeconds. */
	bool PumpUntil(TFunctionRef<bool()> Condition, double TimeoutSeconds = 30.0);
	/** Pumps until every item of the batch is at rest and, once all have ended, the batch is done. */
	bool Settle(const FString& BatchId, double TimeoutSeconds = 30.0);
	TSharedPtr<FJsonObject> Status(const FString& BatchId);
	/** A copy of the item at Position (1-based). */
	TSharedPtr<FJsonObject> Item(const FString& BatchId, int32 Position);
	std::string State(const FString& BatchId, int32 Position);
	/** What the store holds now, read without taking it. */
	TArray<TSharedPtr<FJsonObject>> Stored();

	/** Every run-request seen so far had its node and run-sent mark in the store first. */
	const std::vector<std::string>& Violations() const { return StoreViolations; }

private:
	void MakeEngine();

	FTempFolder Temp;
	FTeskuBatchEngineOptions Options;
	EStore StoreKind;
	TSharedRef<FFakeStageProvider> ProviderRef;
	TSharedRef<ITeskuBatchStore> StoreRef;
	TUniquePtr<FTeskuBatchEngine> EnginePtr;
	std::vector<std::string> StoreViolations;
};

namespace BatchKit
{
	/** No item and stage has two runs in the cloud (one attempt each). */
	void ExpectOneRunPerItemStage(const FFakeBatchCloud& Cloud);
	/** The number of runs per stage name. */
	TMap<FString, int32> RunsByStage(const FFakeBatchCloud& Cloud);
}
