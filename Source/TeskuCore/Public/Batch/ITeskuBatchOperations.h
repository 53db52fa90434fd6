// ITeskuBatchOperations: the stage work of batches. The engine knows pipelines, states and times;
// every call to the service and every change in the editor goes through this interface.
#pragma once

#include "CoreMinimal.h"
#include "Batch/TeskuBatchFailure.h"
#include "Batch/TeskuBatchRunState.h"
#include "Templates/ValueOrError.h"

class FJsonObject;
class FTeskuBatchStageContext;
struct FTeskuBatchPayload;

class TESKUCORE_API ITeskuBatchOperations
{
public:
	virtual ~ITeskuBatchOperations() = default;

	/** True when sending the stage's run request again on the same node cannot start a second
	 *  run; the default says so for "pbr" only. Worker thread, engine lock held. */
	virtual bool IsResubmitSafe(const FString& Stage) const;
	/** The item's normalised spec, or a failure that refuses the submission. May claim what the
	 *  item works on. Caller's thread, engine lock held; no service call. */
	virtual TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** A fresh spec of a re-prepared item. Engine lock held. */
	virtual TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Recapture(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item);
	/** Frees what the item holds; it ended. Engine lock held: quick, no waiting. */
	virtual void Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) {}
	/** Claims again what an unfinished item holds, after a restart. On the thread of the start's
	 *  read of the stored batches, with the engine lock let go and the batch seen by no other thread. */
	virtual void Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) {}
	/** The engine is stopping. */
	virtual void Stopping() {}
	/** Takes up the current session from the local settings, without a service call. */
	virtual void SignIn() {}
	/** Starts the stage's run: records its node, calls RunSending just before the request that can
	 *  start the run, and records "execution_id" as soon as the answer comes. Worker thread. */
	virtual TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) = 0;
	/** The execution id of a run that a lost answer may have started, empty when the node shows
	 *  none; starts nothing. Worker thread. */
	virtual TValueOrError<FString, FTeskuBatchFailure> Reconcile(FTeskuBatchStageContext& Context);
	/** The run's state; an ended failed run is a state, not a failure. Worker thread. */
	virtual TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId) = 0;
	/** The finished run's result fields; reads only. Worker thread. */
	virtual TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Collect(FTeskuBatchStageContext& Context);
	/** The slow part of a local stage (downloads, files). Worker thread. */
	virtual TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> PrefetchLocal(FTeskuBatchStageContext& Context);
	/** The local stage's editor work and its outputs. Game thread, one at a time. */
	virtual TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> RunLocal(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload);
};
