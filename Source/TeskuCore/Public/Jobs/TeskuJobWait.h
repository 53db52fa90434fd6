// FTeskuJobWait: a caller that blocks until a job is finalized. On the game thread it keeps the
// engine's ticker and game-thread tasks running meanwhile, so the job's own hops there proceed.
#pragma once

#include "CoreMinimal.h"

class FTeskuJob;

struct TESKUCORE_API FTeskuJobWait
{
	/** Waits up to TimeoutSeconds (0 or less, or NaN: not at all); true when the job is finalized. */
	static bool UntilFinalized(FTeskuJob& Job, double TimeoutSeconds);

	FTeskuJobWait& operator=(const FTeskuJobWait&) { return *this; }
	FTeskuJobWait& operator=(FTeskuJobWait&&) { return *this; }
};
