// FTeskuExecutionState: the state of one studio run as the service reports it.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

struct TESKUCORE_API FTeskuExecutionState
{
	FString ExecutionId;
	/** The service's status word as sent; compared without regard to case. */
	FString Status;
	/** The run's error.code. */
	FString ErrorCode;
	/** The run's error.message. */
	FString ErrorMessage;

	/** SUCCEEDED or PARTIAL_SUCCEEDED. */
	bool Succeeded() const;
	/** Succeeded, FAILED or CANCELED; any other word means the run goes on. */
	bool IsTerminal() const;
	/** The text for a run that did not succeed: "message (code)", the message, the code, or
	 *  "Run ended with status %s.". */
	FString Failure() const;
	/** A failure record: failed_stage, <stage>_execution_id, execution_status, error_code,
	 *  error_message, in that order, all strings. */
	TSharedRef<FJsonObject> Details(const FString& Stage) const;
};
