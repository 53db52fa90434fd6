// FTeskuBatchState: a service-side PBR batch of meshes as a poll reads it.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuBatchItemState.h"

struct TESKUCORE_API FTeskuBatchState
{
	FString BatchId;
	FString Status;
	/** In the service's order. */
	TArray<FTeskuBatchItemState> Items;

	FTeskuBatchState() = default;
	FTeskuBatchState(const FTeskuBatchState&) = default;
	FTeskuBatchState(FTeskuBatchState&&) = default;
	FTeskuBatchState& operator=(const FTeskuBatchState&) = default;
	FTeskuBatchState& operator=(FTeskuBatchState&&) = default;
	~FTeskuBatchState() = default;

	/** COMPLETED, PARTIALLY_COMPLETED or FAILED. */
	bool IsTerminal() const;
};
