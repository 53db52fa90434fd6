// FTeskuWaitingDrop: one placeholder in the level that waits for its asset's import.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;

struct TESKUEDITOR_API FTeskuWaitingDrop
{
	/** The drop dies with its placeholder. */
	TWeakObjectPtr<AActor> Placeholder;
	/** The library import job once started. */
	FString JobId;
	/** The run-queue entry while the import waits for the library. */
	FString QueueId;
	/** Platform seconds when the drop was made; 0 when not recorded. */
	double StartedAt = 0.0;

	/** Waiting in the run queue, not started yet. */
	bool IsQueued() const { return !QueueId.IsEmpty() && JobId.IsEmpty(); }
};
