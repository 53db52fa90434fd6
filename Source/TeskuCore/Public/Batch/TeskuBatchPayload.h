// FTeskuBatchPayload: what a local batch stage fetches off the game thread for its run on it.
#pragma once

#include "CoreMinimal.h"

struct FTeskuBatchPayload
{
	/** Downloaded file contents by address. The engine carries the payload and never reads it. */
	TMap<FString, TArray<uint8>> Files;
};
