// FTeskuUnavailableBatchOperations: the stage operations of a process without the editor module.
// New batches are refused at validation; resumed ones pause at their first submission or poll.
#pragma once

#include "CoreMinimal.h"
#include "Batch/ITeskuBatchOperations.h"

class FTeskuUnavailableBatchOperations final : public ITeskuBatchOperations
{
public:
	~FTeskuUnavailableBatchOperations() override = default;

	static const TCHAR* Message() { return TEXT("Batches need the Unreal Editor."); }

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Validate(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item) override
	{
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, Message(), TEXT("unavailable")));
	}
	TValueOrError<void, FTeskuBatchFailure> Submit(FTeskuBatchStageContext& Context) override
	{
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, Message()));
	}
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId) override
	{
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, Message()));
	}
};
