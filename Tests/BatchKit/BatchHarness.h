// FBatchHarness: one batch engine over a stage provider (the fake one, or any other such as the
// editor's), on a memory store or on a batches folder of its own, run on the test's (game) thread:
// submit, pump until something holds, stop, start, and restart from what the store holds; with the
// checks every run must pass.
#pragma once

#include <mutex>
#include <string>
#include <vector>
#include "Batch/TeskuBatchEngine.h"
#include "CoreMinimal.h"
#include "FakeStageProvider.h"
#include "TempFolder.h"

class ITeskuBatchStore;
namespace TeskuBatchStoreTesting { class FFolderReader; }

class FBatchHarness
{
public:
	enum class EStore : uint8
	{
		Memory,
		Folder,
	};

	/** Over the fake stage provider and its fake cloud. */
	explicit FBatchHarness(FTeskuBatchEngineOptions InOptions = FTeskuBatchEngineOptions::Fast(), EStore InStore = EStore::Memory);
	/** Over other stage operations; Provider() and Cloud() are then not available. */
	FBatchHarness(TSharedRef<ITeskuBatchOperations> InOperations, FTeskuBatchEngineOptions InOptions = FTeskuBatchEngineOptions::Fast(), EStore InStore = EStore::Memory);
	~FBatchHarness();
	FBatchHarness(const FBatchHarness&) = delete;
	FBatchHarness& operator=(const FBatchHarness&) = delete;

	FTeskuBatchEngine& Engine() { return *EnginePtr; }
	FFakeStageProvider& Provider() { check(ProviderRef.IsValid()); return *ProviderRef; }
	FFakeBatchCloud& Cloud() { check(ProviderRef.IsValid()); return *ProviderRef->Cloud(); }
	const TSharedRef<ITeskuBatchOperations>& Operations() const { return OperationsRef; }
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
	/** Pumps the engine loop until Condition holds; false once the engine changed nothing (its
	 *  revision stood still) for StallSeconds, or after MaxSeconds in all. A slow machine makes the
	 *  engine slow, not still. */
	bool PumpWhileMoving(TFunctionRef<bool()> Condition, double StallSeconds = 30.0, double MaxSeconds = 300.0);
	/** Pumps until every item of the batch is at rest and, once all have ended, the batch is done;
	 *  false once the engine changed nothing for StallSeconds (see PumpWhileMoving). */
	bool Settle(const FString& BatchId, double StallSeconds = 30.0);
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
	TSharedPtr<FFakeStageProvider> ProviderRef;
	TSharedRef<ITeskuBatchOperations> OperationsRef;
	TSharedRef<ITeskuBatchStore> StoreRef;
	TUniquePtr<FTeskuBatchEngine> EnginePtr;
	/** What the run-request check reads the folder with, one check at a time. */
	TUniquePtr<TeskuBatchStoreTesting::FFolderReader> FolderReader;
	std::mutex CheckMutex;
	std::vector<std::string> StoreViolations;
};

namespace BatchKit
{
	/** No item and stage has two runs in the cloud (one attempt each). */
	void ExpectOneRunPerItemStage(const FFakeBatchCloud& Cloud);
	/** The number of runs per stage name. */
	TMap<FString, int32> RunsByStage(const FFakeBatchCloud& Cloud);
	/** What the records break of the engine's promises to a provider: an attempt of a stage with
	 *  more than one run, a run no attempt recorded once the item ended, or a recorded run id the
	 *  cloud never started. Empty when all hold. */
	std::vector<std::string> RecordViolations(const TArray<TSharedPtr<FJsonObject>>& Batches, const FFakeBatchCloud& Cloud);
	/** Claims the provider still holds for items that have ended (or that no batch holds). */
	std::vector<std::string> LeftClaims(const TArray<TSharedPtr<FJsonObject>>& Batches, const FFakeStageProvider& Provider);
	/** Every invariant over the harness's stored records and its provider: the two above, and
	 *  "run_sent" on disk before every run request. */
	void ExpectInvariants(FBatchHarness& Harness);
}
