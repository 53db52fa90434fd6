// What the batch suites share: the one way into the engine's private members, a stage provider
// whose answers the tests script, requests and records built in a line, and JSON reads.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatchFailure.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Batch/TeskuBatchStore.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuTestHelpers.h"

/** The engine's private members, for the batch suites only. */
struct FTeskuBatchEngineTesting
{
	static TSharedPtr<FJsonObject> Batch(FTeskuBatchEngine& Engine, const FString& BatchId);
	static TSharedPtr<FJsonObject> Item(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId);
	static TSharedPtr<FTeskuBatchStageContext> MakeContext(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId);
	static void SubmitFailed(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, const FTeskuBatchFailure& Failure);
	/** Runs Change on the batch and item records under the engine lock, then touches and saves the item. */
	static void ChangeItem(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, TFunctionRef<void(const TSharedPtr<FJsonObject>&)> Change);
	static void Finish(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, const FString& State, const FString& Reason);
	static void Advance(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId);
	static void Settle(FTeskuBatchEngine& Engine, const FString& BatchId);
	static void Event(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Kind);
	static void Pause(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Reason);
	static void AddError(FTeskuBatchEngine& Engine, const FString& Where, const FString& Message);
	static double PollDelay(FTeskuBatchEngine& Engine, const FString& Stage, int32 Polls);
	static TSharedPtr<FJsonObject> FindItem(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& Id, const FString& Key);
	static bool SaveBatch(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	static bool IsSettled(FTeskuBatchEngine& Engine, const FString& BatchId);
	/** EveryItemStateLettingGo of the batch, with the engine lock taken once. Holds runs under the lock. */
	static bool EveryItemStateLettingGo(FTeskuBatchEngine& Engine, const FString& BatchId, TFunctionRef<bool(const FString& BatchState, const FString& ItemState)> Holds);
	static FString DependencyState(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId);
	/** Makes the engine run a generation with its workers but no scheduler thread nor local step,
	 *  so a test ticks it by hand. Stop ends it as usual. */
	static void RunWithoutScheduler(FTeskuBatchEngine& Engine);
	static bool IsInFlight(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, bool bPoll = false);
	static bool IsLocalBusy(FTeskuBatchEngine& Engine);
	static int32 PendingLocal(FTeskuBatchEngine& Engine);
	/** Runs the local steps queued for the game thread now, as the engine's ticker step would. */
	static void RunQueuedLocal(FTeskuBatchEngine& Engine);
	static void Recover(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Batch);
	static void TaskDone(FTeskuBatchEngine& Engine, const FString& BatchId, const FString& ItemId, int64 Generation, bool bLocal);
	/** Whether the scheduler's wake event is signalled (taking the signal). */
	static bool TakeWake(FTeskuBatchEngine& Engine);
	/** Whether another thread could take the engine lock now (asked from a thread of its own). */
	static bool IsLockFreeForOthers(FTeskuBatchEngine& Engine);
	/** Puts a batch record into the engine's table as if it had been loaded. */
	static void Adopt(FTeskuBatchEngine& Engine, const TSharedPtr<FJsonObject>& Batch);
};

namespace BatchTest
{
	/** A JSON object from text; fails the test when the text is not one. */
	TSharedPtr<FJsonObject> Json(const std::string& Text);
	std::string Text(const TSharedPtr<FJsonObject>& Object);
	std::string Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	double Num(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	TArray<TSharedPtr<FJsonValue>> Arr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	std::vector<std::string> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** Object["a"]["b"]... */
	TSharedPtr<FJsonObject> Path(const TSharedPtr<FJsonObject>& Object, std::initializer_list<const TCHAR*> Names);

	/** A request of Count items of the pipeline with the given extra members on each ("key" is k1, k2, ...). */
	TSharedPtr<FJsonObject> Request(int32 Count, const std::string& Pipeline = "scene_asset", const std::string& ItemMembers = "", const std::string& RequestMembers = "");
	/** The batch id of a submission answer. */
	FString BatchIdOf(const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>& Answer);
	/** What a fresh store would read from Owner's folder, read without taking the folder from it. */
	TArray<TSharedPtr<FJsonObject>> ReadFolder(FTeskuBatchStore& Owner);
	/** The n-th (1-based) item id of a batch. */
	FString ItemId(const FString& BatchId, int32 Position);
}

/** Stage operations whose answers the tests set; it records who it was asked about. */
class FScriptedOperations : public ITeskuBatchOperations
{
public:
	/** Validate refuses the item with this key. */
	FString RefuseKey;
	FTeskuBatchFailure Refusal = FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, TEXT("refused"), FString());
	/** Validate claims the item's "target" and refuses a second claim of it. */
	bool bClaimTargets = true;
	/** Called with the item's key as Validate starts, outside the operations' own lock. */
	std::function<void(const FString&)> OnValidate;

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) override;
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId) override;

	std::vector<std::string> Validated() const;
	std::vector<std::string> Released() const;
	TSet<FString> Claims() const;

private:
	mutable std::mutex Mutex;
	std::vector<std::string> ValidatedKeys;
	std::vector<std::string> ReleasedKeys;
	TMap<FString, FString> ClaimedBy;
};
