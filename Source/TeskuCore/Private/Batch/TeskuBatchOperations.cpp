/*
 * Fallback behaviour for the operations the batch engine calls while it takes an item through its
 * stages. Those that return a result do not fail: they hand back the item's stored spec or an
 * empty value, which DoLocal and FinishLocal treat as success.
 */
#include "Batch/ITeskuBatchOperations.h"

#include "Batch/TeskuBatchPayload.h"
#include "Dom/JsonObject.h"
#include "TeskuBatchRecords.h"

bool ITeskuBatchOperations::IsResubmitSafe(const FString& Stage) const
{
	// A PBR run on a node that already has one hands that run back; the other stages would make another.
	return Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ITeskuBatchOperations::Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	// An item without a spec yields a null pointer as a value, not an error, so checking HasError
	// alone does not show that it is missing.
	return MakeValue(TeskuBatch::Obj(Item, TEXT("spec")));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ITeskuBatchOperations::Recapture(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	return MakeValue(TeskuBatch::Obj(Item, TEXT("spec")));
}

TValueOrError<FString, FTeskuBatchFailure> ITeskuBatchOperations::Reconcile(FTeskuBatchStageContext& Context)
{
	return MakeValue(FString());
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ITeskuBatchOperations::Collect(FTeskuBatchStageContext& Context)
{
	return MakeValue(MakeShared<FJsonObject>());
}

// DoLocal passes this null payload on unchecked, so a RunLocal override must accept null unless
// PrefetchLocal is overridden too.
TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> ITeskuBatchOperations::PrefetchLocal(FTeskuBatchStageContext& Context)
{
	return MakeValue(TSharedPtr<FTeskuBatchPayload>());
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> ITeskuBatchOperations::RunLocal(FTeskuBatchStageContext& Context, const TSharedPtr<FTeskuBatchPayload>& Payload)
{
	// With no fields to copy, FinishLocal adds no outputs and still marks the stage succeeded.
	return MakeValue(MakeShared<FJsonObject>());
}
