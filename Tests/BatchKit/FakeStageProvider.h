// FFakeStageProvider: stage operations over the fake cloud whose answers tests script, per slot,
// stage and item, one call at a time. It keeps the provider's obligations (a node made once and
// recorded, RunSending just before the run request, the run's id recorded at once, exclusive claims
// on targets) unless a script tells it to break one, and logs every call with its thread.
#pragma once

#include <atomic>
#include <mutex>
#include "Batch/ITeskuBatchOperations.h"
#include "Batch/TeskuBatchFailure.h"
#include "CoreMinimal.h"
#include "FakeBatchCloud.h"

class FTeskuRateLimiter;

enum class EFakeSlot : uint8
{
	Validate,
	Recapture,
	Release,
	Recovered,
	Stopping,
	SignIn,
	Submit,
	Reconcile,
	Poll,
	Collect,
	PrefetchLocal,
	RunLocal,
};

/** One scripted answer, used by the first matching call. */
struct FFakeAnswer
{
	enum class EAction : uint8
	{
		/** The call fails with Failure before it does anything. */
		Fail,
		/** Submit: the node is made and recorded, then the call fails with Failure before RunSending. */
		FailAfterNode,
		/** Submit: RunSending, then the call fails with Failure without starting the run. */
		FailAfterRunSending,
		/** Submit: the run is started, then the answer is lost (the call fails with Failure). */
		LoseAnswer,
		/** Submit: the run is started and the call succeeds without recording its id. */
		NoExecutionId,
		/** The call waits for a piece of work on the game thread, with a time-out and the stop flag,
		 *  as every operation that needs the game thread must; Failure when it gives up. */
		WaitForGameThread,
		/** The call waits until the gate opens (OpenGate), whatever the engine does; then it goes on. */
		Gate,
	};

	EAction Action = EAction::Fail;
	FTeskuBatchFailure Failure;
	/** Only for this item key; any item when empty. */
	FString Key;

	static FFakeAnswer Failing(ETeskuBatchFailureKind Kind, const FString& Message, const FString& Code = FString(), double RetryAfter = 0.0);
	static FFakeAnswer Doing(EAction Action, ETeskuBatchFailureKind Kind = ETeskuBatchFailureKind::Transient, const FString& Message = TEXT("the answer was lost"));
	FFakeAnswer ForKey(const FString& InKey) const;
};

/** A call the provider answered. */
struct FFakeCall
{
	EFakeSlot Slot = EFakeSlot::Submit;
	FString Key;
	FString Stage;
	bool bGameThread = false;
	/** When it was made (FPlatformTime::Seconds). */
	double At = 0.0;
	/** The thread's name ("TeskuBatch-0", ...); empty on a thread that is not recorded. */
	FString Thread;
};

class FFakeStageProvider : public ITeskuBatchOperations
{
public:
	explicit FFakeStageProvider(TSharedRef<FFakeBatchCloud> InCloud = MakeShared<FFakeBatchCloud>());

	/** Queues an answer for the next call of Slot at Stage (any stage when empty). */
	void Script(EFakeSlot Slot, const FString& Stage, const FFakeAnswer& Answer);
	/** The statuses a stage's runs go through, one per poll; the last repeats. Default: "SUCCEEDED". */
	void SetPollStatuses(const FString& Stage, const TArray<FString>& Statuses, const FString& Code = FString(), const FString& Message = FString());
	/** Reconcile finds a run on a node only from the Looks-th look at that node on (default 1). */
	void SetRunsVisibleAfterLooks(int32 Looks);
	/** Every service call (node and run requests) first takes a token from this limiter, waiting for it. */
	void SetServiceLimiter(const TSharedPtr<FTeskuRateLimiter>& Limiter);
	/** Remote calls (Submit, Reconcile, Poll, Collect, PrefetchLocal) hold this long, so tests see them in flight. */
	void SetRemoteSeconds(double Seconds);
	/** Called at the named points of a submission ("run_sending", "run_started"), with the item's key and stage. */
	void SetPointHook(TFunction<void(const FString& Point, const FString& Key, const FString& Stage)> Hook);
	void OpenGate();
	/** How long a WaitForGameThread answer waits before it gives up (10 s by default). */
	void SetGameThreadWaitSeconds(double Seconds) { GameThreadWaitSeconds.store(Seconds); }
	/** Whether Validate claims the item's "target" (on by default). */
	void SetClaimTargets(bool bClaim);

	const TSharedRef<FFakeBatchCloud>& Cloud() const { return CloudRef; }
	TArray<FFakeCall> Calls() const;
	int32 CallCount(EFakeSlot Slot, const FString& Key = FString(), const FString& Stage = FString()) const;
	/** Targets claimed now. */
	TArray<FString> Claims() const;
	/** Every asset id written to each target by "apply", in order. */
	TMap<FString, TArray<FString>> TargetWrites() const;
	/** The most calls in flight at one time: remote calls, polls, and local runs. */
	int32 PeakRemote() const { return PeakRemoteCalls.load(); }
	int32 PeakPolls() const { return PeakPollCalls.load(); }
	int32 PeakLocal() const { return PeakLocalRuns.load(); }
	/** When each service call went out (FPlatformTime::Seconds), oldest first. */
	TArray<double> ServiceCallTimes() const;

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Recapture(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override;
	void Stopping() override;
	void SignIn() override;
	TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) override;
	TValueOrError<FString, FTeskuBatchFailure> Reconcile(FTeskuBatchStageContext& Context) override;
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId) override;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Collect(FTeskuBatchStageContext& Context) override;
	TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> PrefetchLocal(FTeskuBatchStageContext& Context) override;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> RunLocal(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload) override;

private:
	struct FScripted
	{
		EFakeSlot Slot;
		FString Stage;
		FFakeAnswer Answer;
	};
	struct FPollScript
	{
		TArray<FString> Statuses;
		FString Code;
		FString Message;
	};

	/** Logs the call and takes the first answer scripted for it. */
	TOptional<FFakeAnswer> Take(EFakeSlot Slot, const FString& Key, const FString& Stage);
	/** Runs what an answer asks before the call goes on; a failure ends the call with it. */
	TOptional<FTeskuBatchFailure> Hold(const FFakeAnswer& Answer, FTeskuBatchStageContext& Context);
	void Point(const TCHAR* Name, const FTeskuBatchStageContext& Context);
	void Remote(FTeskuBatchStageContext& Context);
	/** Waits for the service limiter, when there is one, and notes the call. */
	void ServiceCall();

	TSharedRef<FFakeBatchCloud> CloudRef;
	mutable std::mutex Mutex;
	TArray<FScripted> Scripts;
	TMap<FString, FPollScript> PollScripts;
	TMap<FString, int32> LooksByNode;
	int32 VisibleAfterLooks = 1;
	TSharedPtr<FTeskuRateLimiter> ServiceLimiter;
	double RemoteSeconds = 0.0;
	TFunction<void(const FString&, const FString&, const FString&)> PointHook;
	bool bClaimTargets = true;
	std::atomic<bool> bGateOpen{false};
	std::atomic<double> GameThreadWaitSeconds{10.0};
	TArray<FFakeCall> CallLog;
	TArray<double> ServiceCalls;
	TMap<FString, FString> ClaimedBy;
	TMap<FString, TArray<FString>> Writes;
	std::atomic<int32> RemoteCalls{0};
	std::atomic<int32> PeakRemoteCalls{0};
	std::atomic<int32> PollCalls{0};
	std::atomic<int32> PeakPollCalls{0};
	std::atomic<int32> LocalRuns{0};
	std::atomic<int32> PeakLocalRuns{0};
};
