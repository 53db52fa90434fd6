// FTeskuBatchRunState: the state of a run on the service, as a batch stage's poll reports it.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuBatchRunState
{
	/** The service's run status, such as "RUNNING" or "SUCCEEDED". */
	FString Status;
	/** The service's error code of a failed run. */
	FString Code;
	/** The service's error text of a failed run. */
	FString Message;

	/** "SUCCEEDED", "PARTIAL_SUCCEEDED", "FAILED" or "CANCELED", in any letter case. */
	bool IsTerminal() const;
	/** "SUCCEEDED" or "PARTIAL_SUCCEEDED", in any letter case. */
	bool Succeeded() const;
};
