// FTeskuBatchEngine: a minimal stand-in of the batch engine, holding only what the local servers'
// batch waits ask of it (a batch's revision, whether it has settled, its status object). The batch
// engine proper replaces this class and keeps these two questions.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "TeskuError.h"

class FJsonObject;

class TESKUCORE_API FTeskuBatchEngine
{
public:
	/** With until "settled" (any letter case): has the batch settled; otherwise: is its revision above Since.
	 *  "unknown_batch" for an id the engine does not hold. */
	TValueOrError<bool, FTeskuError> IsWaitDone(const FString& BatchId, int64 Since, const FString& Until) const;
	/** The batch's status object with "timed_out". */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> WaitResult(const FString& BatchId, int64 Since, bool bTimedOut) const;

	/** Records a batch's state, as the engine's own stages would; its "version" is the revision. */
	void SetBatch(const FString& BatchId, int64 Revision, bool bSettled, const TSharedPtr<FJsonObject>& Status = nullptr);

private:
	struct FBatchRecord
	{
		int64 Revision = 0;
		bool bSettled = false;
		TSharedPtr<FJsonObject> Status;
	};

	mutable FCriticalSection Lock;
	TMap<FString, FBatchRecord> Batches;
};
