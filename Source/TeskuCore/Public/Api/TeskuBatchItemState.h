// FTeskuBatchItemState: one mesh of a service-side PBR batch.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuBatchItemState
{
	/** The item's own run. */
	FString ExecutionId;
	/** The mesh asset the item works on. */
	FString AssetId;
	FString Status;
	FString ErrorCode;
	FString ErrorMessage;
	/** Map name to download address. */
	TMap<FString, FString> Maps;

	FTeskuBatchItemState() = default;
	FTeskuBatchItemState(const FTeskuBatchItemState&) = default;
	FTeskuBatchItemState(FTeskuBatchItemState&&) = default;
	FTeskuBatchItemState& operator=(const FTeskuBatchItemState&) = default;
	FTeskuBatchItemState& operator=(FTeskuBatchItemState&&) = default;
	~FTeskuBatchItemState() = default;
};
