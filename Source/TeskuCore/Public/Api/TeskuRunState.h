// FTeskuRunState: one texture run (PBR or retexture) as a poll reads it.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuRunState
{
	FString ExecutionId;
	/** The service's status word as sent. */
	FString Status;
	FString ErrorCode;
	FString ErrorMessage;
	/** Map name to download address (names as the service sends them); filled by PBR polls only. */
	TMap<FString, FString> Maps;

	FTeskuRunState() = default;
	FTeskuRunState(const FTeskuRunState&) = default;
	FTeskuRunState(FTeskuRunState&&) = default;
	FTeskuRunState& operator=(const FTeskuRunState&) = default;
	FTeskuRunState& operator=(FTeskuRunState&&) = default;
	~FTeskuRunState() = default;

	/** SUCCEEDED, PARTIAL_SUCCEEDED, FAILED or CANCELED. */
	bool IsTerminal() const;
	/** SUCCEEDED or PARTIAL_SUCCEEDED. */
	bool Succeeded() const;
	/** The text for a run that did not succeed. */
	FString Failure() const;
};
