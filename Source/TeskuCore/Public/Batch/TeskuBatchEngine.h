// FTeskuBatchEngine: persistent batches of generation items. Each item walks the stages of its
// pipeline (cloud runs on the service, local steps in the editor), stops at review gates, waits
// for the items it depends on, and is never sent to the service twice by accident. Batches and
// items are JSON records, read and changed only under the engine's one lock, and every change
// reaches the store before the engine goes on.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuBatchEngineOptions.h"
#include "Containers/Ticker.h"
#include "HAL/CriticalSection.h"
#include "TeskuError.h"
#include "Templates/ValueOrError.h"

class FEvent;
class FJsonObject;
class FRunnable;
class FRunnableThread;
class FTeskuBatchWorkerPool;
class FJsonValue;
class FTeskuBatchStageContext;
class ITeskuBatchOperations;
struct FTeskuBatchFailure;
struct FTeskuBatchPayload;
namespace TeskuBatch
{
	struct FStatusCopy;
	struct FSummaryCopy;
}

class TESKUCORE_API FTeskuBatchEngine
{
public:
	/** The most events a batch keeps; older ones are dropped. */
	static constexpr int32 EventLimit = 200;
	/** Transient submission failures an attempt may have; the next one fails the item. */
	static constexpr int32 SubmitRetries = 5;
	/** Rows in each of a summary's "needs_review", "held" and "failed" lists. */
	static constexpr int32 SummaryListLimit = 25;
	/** The longest stretch of a submission's work between two of its caller's steps. */
	static constexpr double SubmitStepSeconds = 0.01;

	/** Observation counters; nothing in the engine reads them. */
	std::atomic<int32> SubmitCount{0};
	std::atomic<int32> PollCount{0};
	std::atomic<int32> CollectCount{0};
	std::atomic<int32> LocalRunCount{0};
	std::atomic<int32> ReconcileCount{0};
	std::atomic<int32> SkippedSaveCount{0};
	/** The most tasks running on worker threads at one time. */
	std::atomic<int32> PeakRunningCount{0};

	/** Keeps the three; loads nothing until Start. */
	FTeskuBatchEngine(TSharedRef<ITeskuBatchOperations> InOperations, TSharedRef<ITeskuBatchStore> InStore, FTeskuBatchEngineOptions InOptions);
	~FTeskuBatchEngine();
	FTeskuBatchEngine(const FTeskuBatchEngine&) = delete;
	FTeskuBatchEngine& operator=(const FTeskuBatchEngine&) = delete;

	/** Takes the store and starts reading its batches on a thread of its own; once they are read and
	 *  readied, the scheduler, the workers and the game-thread step of local stages start. Every call
	 *  that looks at batches waits for that read first. A running (or reading) engine answers at once.
	 *  On the game thread it does not wait for an earlier run's workers: "batches_restarting" while
	 *  they still run. */
	TValueOrError<void, FTeskuError> Start();
	/** Stops scheduling and abandons queued local steps; with bWait also joins the workers and
	 *  releases the store, else the workers finish on their own and Drain joins them. */
	void Stop(bool bWait);
	/** Joins the workers of earlier runs; false when TimeoutSeconds (negative: no limit) passed first. */
	bool Drain(double TimeoutSeconds);
	/** One scheduling pass; the seconds until the next one is due. */
	double Tick();
	bool IsRunning() const;

	/** The sentence every batch summary carries under "cloud_cancellation". */
	static const TCHAR* CloudCancellationNote();
	/** The engine's internal inconsistencies, "where: what", oldest first; empty in normal work. */
	TArray<FString> Errors() const;

	/** Checks, validates and stores a batch request, once per request id, and answers its summary
	 *  with "deduplicated". Any thread. The batch is built and its items validated without the
	 *  engine lock; BetweenSteps, when given, is called whenever that work has run for
	 *  SubmitStepSeconds (the game thread runs its loop there). */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SubmitBatch(const TSharedPtr<FJsonObject>& Request, const TFunction<void()>& BetweenSteps = nullptr);
	/** The summary, with "deduplicated" true, of the batch submitted with this request id; null
	 *  when there is none (or the id is empty). Any thread. */
	TSharedPtr<FJsonObject> SubmittedFor(const FString& RequestId) const;

	/** The summary with the items changed after Since (a page of at most Limit, oldest change
	 *  first) and, when asked or once settled, a page of result rows. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Status(const FString& BatchId, int64 Since, int32 Limit, const TArray<FString>& States, bool bResult,
		int32 ResultAfter, int32 ResultLimit) const;
	/** A page of item views in submission order, filtered by state and key. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Items(const FString& BatchId, int32 After, int32 Limit, const TArray<FString>& States,
		const TArray<FString>& Keys) const;
	/** A copy of one item's whole record, found by id or key. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ItemDetail(const FString& BatchId, const FString& Item) const;
	/** The summary of every batch, oldest first. */
	TArray<TSharedPtr<FJsonValue>> Batches() const;
	/** With Until "settled": is the batch settled; otherwise: is its version above Since. */
	TValueOrError<bool, FTeskuError> IsWaitDone(const FString& BatchId, int64 Since, const FString& Until) const;
	/** Waits up to Timeout seconds for IsWaitDone; on the game thread it never blocks. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Wait(const FString& BatchId, int64 Since, double Timeout, const FString& Until) const;
	/** The wait answer: the status for Since (50 changed items at most) with "timed_out". */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> WaitResult(const FString& BatchId, int64 Since, bool bTimedOut) const;
	/** Applies review decisions ({"item_id" or "key", "decision", "note"}) in order, after checking
	 *  them all: an unknown item or a bad decision word changes nothing. Never settles the batch. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Review(const FString& BatchId, const TArray<TSharedPtr<FJsonValue>>& Decisions);
	/** "pause", "resume", "cancel", "retry" or "reprepare" the batch or the listed items (by id or
	 *  key); answers the summary with a "note". A refused control changes nothing. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Control(const FString& BatchId, const FString& Action, const TArray<FString>& ItemIds);
	/** Grows with every change of any batch and every start and stop; read without the lock. */
	int64 Revision() const { return RevisionCounter.load(); }

	/** Records ids (and the run-sent mark) on the context's stage and saves the item; false when
	 *  the save failed. A run-sent mark that could not be saved is taken back and pauses the batch. */
	bool RecordIds(FTeskuBatchStageContext& Context, const TSharedPtr<FJsonObject>& Ids, bool bRunSent);
	/** Adds a warning to the context's stage, saved with the item's next save. */
	void WarnStage(FTeskuBatchStageContext& Context, const FString& Text);

	int64 CurrentGeneration() const { return Generation.load(); }
	/** True while stopped, or when Generation is not the current one. */
	bool IsStoppingFor(int64 InGeneration) const { return bStopping.load() || InGeneration != Generation.load(); }
	std::atomic<bool>* StopFlag() { return &bStopping; }

private:
	friend struct FTeskuBatchEngineTesting;
	friend class FTeskuBatchScheduler;
	friend class FTeskuBatchLoader;

	// Bookkeeping (engine lock held).
	void Pause(const TSharedPtr<FJsonObject>& Batch, const FString& Reason);
	void Event(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& Kind, const FString& Detail);
	void Bump(const TSharedPtr<FJsonObject>& Batch);
	void Touch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Tells the store that the item changed without a new version (a poll's count, times and
	 *  errors), so that its next write holds the item as it is now. */
	void ChangedInPlace(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	void AddError(const FString& Where, const FString& Message);
	static TArray<TSharedPtr<FJsonObject>> OrderedItems(const TSharedPtr<FJsonObject>& Batch);
	static TSharedPtr<FJsonObject> FindItem(const TSharedPtr<FJsonObject>& Batch, const FString& Id, const FString& Key);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FindBatch(const FString& BatchId) const;
	/** Stores the change now (the item's, or the whole batch without one); true once stored. For a
	 *  change that must be stored before the caller goes on. */
	bool SaveBatch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Stores the change; within an FDeferredSaves of this thread the bytes are taken now and
	 *  written when it ends, after the lock is let go. */
	void SaveBatchLater(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Takes the change's bytes for the store (engine lock held); null for a batch this engine no longer holds. */
	TSharedPtr<ITeskuBatchStore::FWrite> PrepareSave(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Writes a prepared change, needing no lock; a journal line that cannot be appended is stored
	 *  with the whole batch instead. True once stored. */
	bool FinishSave(const TSharedPtr<FJsonObject>& Batch, const TSharedRef<ITeskuBatchStore::FWrite>& Write);
	/**
	 * Made before the lock is taken in a task's step: the step's saves are written, in order, once
	 * the step has let the lock go and before it goes on, so no file work holds the lock.
	 */
	class FDeferredSaves
	{
	public:
		explicit FDeferredSaves(FTeskuBatchEngine& InEngine);
		~FDeferredSaves();
		FDeferredSaves(const FDeferredSaves&) = delete;
		FDeferredSaves& operator=(const FDeferredSaves&) = delete;

	private:
		friend class FTeskuBatchEngine;
		struct FPending
		{
			TSharedPtr<FJsonObject> Batch;
			TSharedRef<ITeskuBatchStore::FWrite> Write;
		};
		/** The outermost scope of this thread, if any. */
		static thread_local FDeferredSaves* Current;
		FTeskuBatchEngine& Engine;
		/** The outermost of the thread's scopes writes; inner ones hand their saves to it. */
		FDeferredSaves* Outer = nullptr;
		TArray<FPending> Pending;
	};
	double PollDelay(const FString& Stage, int32 Polls) const;
	bool PollAllowed();
	double Now() const;
	/** 0 to 32767, from the engine's own generator. */
	int32 NextRandom() const;

	// Threads and scheduling.
	using FStageFunction = void (FTeskuBatchEngine::*)(const TSharedPtr<FJsonObject>&, const TSharedPtr<FJsonObject>&, int64);
	bool Dispatch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, FStageFunction Function, bool bPoll, const TCHAR* MarkState, bool bLocal);
	void TaskDone(const TTuple<FString, FString>& Key, int64 InGeneration, bool bLocal);
	/** Readies a batch loaded for this run; it needs no lock while no other thread can see the batch. */
	void Recover(const TSharedPtr<FJsonObject>& Batch);
	/** Takes up the store's batches, loaded and readied, and starts the scheduler and workers for the
	 *  generation the start made; called with Lock held. */
	void StartLocked(TArray<TSharedPtr<FJsonObject>> Loaded);
	/** A start's read: reads and readies the stored batches with no lock held, then takes them up
	 *  unless a stop came first (Serial is no longer LoadSerial). Any thread. */
	void LoadAndStart(int64 Serial, int64 WritesBefore);
	/** Returns once no start's read is going on; on the game thread the engine loop runs meanwhile.
	 *  Never called with Lock held: the read ends by taking it. */
	void AwaitLoad() const;
	/** Joins the thread of the last start's read once it has ended; with bWait, waits for that first. */
	void JoinLoader(bool bWait);
	bool DrainLocal(float DeltaTime);
	void AbandonLocal();
	/** Takes the queued local steps out and runs each one's run piece (bRun) or abandon piece. */
	void RunLocalPieces(bool bRun);

	// Cloud stages (worker threads).
	void DoSubmit(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);
	void DoReconcile(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);
	void DoPoll(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);

	// Local stages.
	void DoLocal(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);
	void FinishLocal(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration, const TSharedPtr<FTeskuBatchStageContext>& Context,
		const TSharedPtr<FTeskuBatchPayload>& Payload);
	void LocalFailed(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FTeskuBatchFailure& Failure);
	/** Frees the local slot of a generation that is still current, and wakes the scheduler. */
	void FreeLocalSlot(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);

	/** A submission whose batch a worker writes while its caller's steps go on. */
	struct FSavingSubmission
	{
		TSharedPtr<FJsonObject> Batch;
		/** The submission's answer, as it is made before the write. */
		TSharedPtr<FJsonObject> Answer;
		/** 0 while written, 1 once stored, -1 when it could not be. */
		std::atomic<int32> Outcome{0};
	};
	/** The answer of a call of a request id whose batch is being written from the same thread:
	 *  that batch (deduplicated) once stored, the storage error when not; BetweenSteps runs meanwhile. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> AnswerWhenWritten(const FSavingSubmission& Saving, const TFunction<void()>& BetweenSteps);
	/** The refusal of a batch the store could not hold. */
	FTeskuError NotSaved() const;

	/** The batch record of a request with its items, keys and dependencies checked; Step is called
	 *  before each item. Touches nothing of the engine's but its clock. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> BuildBatch(const TSharedPtr<FJsonObject>& Request, const TFunctionRef<void()>& Step) const;

	// The stage contract.
	TSharedPtr<FTeskuBatchStageContext> MakeContext(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, int64 InGeneration);
	void SubmitFailed(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FTeskuBatchFailure& Failure);

	// Item progression (engine lock held).
	void Advance(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	void Finish(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& State, const FString& Reason);
	void Fail(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& Message, const FString& Code, const TSharedPtr<FJsonObject>& Detail);
	FString DependencyState(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) const;
	void UnblockDependants(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Makes an active or cancelled batch whose items have all ended "done". With bMayLetGo (the
	 *  caller holds the lock once and nothing else of its own under it) a long look at the items
	 *  lets the lock go between pieces, as EveryItemStateLettingGo does. */
	void Settle(const TSharedPtr<FJsonObject>& Batch, bool bMayLetGo = false);
	bool IsSettled(const TSharedPtr<FJsonObject>& Batch, bool bMayLetGo = false) const;
	/** Whether Holds is true of every item's state, stopping at the first it is not (engine lock held). */
	static bool EveryItemState(const TSharedPtr<FJsonObject>& Batch, TFunctionRef<bool(const FString&)> Holds);
	/** As EveryItemState, for a caller that holds the lock once and nothing else of its own under it:
	 *  a long look lets the lock go between pieces. A batch whose version or state changed meanwhile
	 *  is looked at again from its start (after a few such changes, in one hold), so the answer is of
	 *  the batch as it is when the look ends. Holds gets the batch's state of that look too. */
	bool EveryItemStateLettingGo(const TSharedPtr<FJsonObject>& Batch, TFunctionRef<bool(const FString& BatchState, const FString& ItemState)> Holds) const;
	/** Ends an item "cancelled" that went back to waiting without a run while its cancel was asked. */
	void CancelIfRequeued(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Makes the scheduler look at the batches at once. */
	void Wake();
	/** Makes the next pass look at every item of the batch again (engine lock held). */
	void WakeBatch(const FString& BatchId);

	// Status: what the answers show is taken with the engine lock held (Take...), and the answers
	// are made from it, counts and all, with no lock (...Of). With LetGoTries above 0 (the caller
	// holds the lock once) the take lets it go between pieces and is taken again, at most that many
	// times, when the batch changed meanwhile; then in one hold.
	TeskuBatch::FStatusCopy TakeStatus(const TSharedPtr<FJsonObject>& Batch, int64 Since, int32 Limit, const TArray<FString>& States, bool bResult,
		int32 ResultAfter, int32 ResultLimit, int32 LetGoTries = 0) const;
	static TSharedPtr<FJsonObject> StatusOf(const TeskuBatch::FStatusCopy& Copy);
	/** The places of the summary's items changed after Since (in States, when given), oldest change first, with their versions. */
	static TArray<TPair<int64, int32>> ChangedOrder(const TeskuBatch::FSummaryCopy& Summary, int64 Since, const TArray<FString>& States);
	/** OutItems, when given, gets the batch's OrderedItems, one for each item of the copy. With
	 *  bMayLetGo (the caller holds the lock once and nothing else of its own under it) a large batch
	 *  lets the lock go between pieces; the copy is still of one version of the batch. */
	TeskuBatch::FSummaryCopy TakeSummary(const TSharedPtr<FJsonObject>& Batch, TArray<TSharedPtr<FJsonObject>>* OutItems = nullptr, bool bMayLetGo = false) const;
	static TSharedPtr<FJsonObject> SummaryOf(const TeskuBatch::FSummaryCopy& Copy);
	/** Both at once (engine lock held). */
	TSharedPtr<FJsonObject> Summary(const TSharedPtr<FJsonObject>& Batch) const;

	TSharedRef<ITeskuBatchOperations> Operations;
	TSharedRef<ITeskuBatchStore> Store;
	FTeskuBatchEngineOptions EngineOptions;
	mutable FCriticalSection Lock;
	TMap<FString, TSharedPtr<FJsonObject>> BatchTable;
	/** A batch's summary as the batch list made it, with the record, version and state it was made of. */
	struct FListedSummary
	{
		TSharedPtr<FJsonObject> Batch;
		int64 Version = 0;
		FString State;
		TSharedPtr<FJsonObject> Answer;
	};
	/** By batch id: every change a summary shows gives its batch a new version, so a list answers
	 *  a batch that kept its version from here instead of reading its items again. */
	mutable TMap<FString, FListedSummary> ListedSummaries;
	/** Request ids being submitted, with the thread that submits each. */
	TMap<FString, uint32> PendingRequests;
	/** Of those, the ones whose batch a worker is writing now. */
	TMap<FString, TSharedPtr<FSavingSubmission>> SavingRequests;
	TArray<FString> ErrorLog;
	std::atomic<int64> RevisionCounter{0};
	/** Writes handed to the store; a start that loaded with the lock let go loads again when it grew meanwhile. */
	std::atomic<int64> StoreWriteCount{0};
	std::atomic<int64> Generation{0};
	std::atomic<bool> bStopping{true};
	mutable uint32 RandomState = 0;
	/** What the scheduler sleeps on (auto-reset, from the event pool). */
	FEvent* WakeEvent = nullptr;

	/** True from a start until its read of the stored batches is taken up, or a stop came. */
	std::atomic<bool> bLoading{false};
	/** Numbers the starts' reads; a stop moves it on too, so a read it overtook takes nothing up. */
	std::atomic<int64> LoadSerial{0};
	/** Signalled whenever no read is going on (manual reset, from the event pool). */
	FEvent* LoadedEvent = nullptr;
	/** The thread of the last start's read (Lock held to change them), and whether its body has ended. */
	FRunnableThread* LoaderThread = nullptr;
	FRunnable* LoaderRunnable = nullptr;
	std::atomic<bool> bLoaderDone{true};

	TSet<TTuple<FString, FString>> InFlight;
	/** Batches in which nothing could move at their last pass, with the time something falls due. */
	TMap<FString, double> QuietUntil;
	TSet<TTuple<FString, FString>> InFlightPolls;
	bool bLocalBusy = false;
	FRunnableThread* SchedulerThread = nullptr;
	FRunnable* SchedulerRunnable = nullptr;
	TSharedPtr<FTeskuBatchWorkerPool> Workers;
	TArray<TSharedPtr<FTeskuBatchWorkerPool>> RetiredWorkers;
	std::atomic<int32> RunningTaskCount{0};
	/** Guards LocalQueue only; never held together with Lock. */
	FCriticalSection LocalLock;
	/** Game-thread pieces of local stages: (run, abandon). */
	TArray<TPair<TFunction<void()>, TFunction<void()>>> LocalQueue;
	std::atomic<int32> PendingLocalCount{0};
	/** Guards TickerHandle only; never held together with Lock. */
	FCriticalSection TickerLock;
	FTSTicker::FDelegateHandle TickerHandle;
};
