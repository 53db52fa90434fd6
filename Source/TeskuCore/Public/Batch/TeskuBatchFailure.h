// FTeskuBatchFailure: the one failure of a batch stage operation; its kind tells the batch engine
// what to do next (wait, retry, pause the batch, fail or hold the item).
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
struct FTeskuError;

/** What the engine does with a failed stage operation. There is no kind 4. */
enum class ETeskuBatchFailureKind : uint8
{
	/** May go right later: retried on the engine's schedules. */
	Transient = 0,
	/** The service asked to wait RetryAfter seconds; no retry is counted. */
	RateLimited = 1,
	/** Nothing in the batch can go on (key, plan, credits, project): the batch pauses. */
	Systemic = 2,
	/** The request itself is wrong: the item fails. */
	Permanent = 3,
	/** A person must look at the item: it is held. */
	Held = 5,
	/** The engine stopped before the step ran; made by the engine only. */
	Stopped = 6,
};

struct TESKUCORE_API FTeskuBatchFailure
{
	ETeskuBatchFailureKind Kind = ETeskuBatchFailureKind::Transient;
	/** The user-facing text: an item's reason, a "last_error" or a batch's pause reason. */
	FString Message;
	/** A snake_case or service error code; may be empty. */
	FString Code;
	/** Seconds to wait; set by RateLimited only. */
	double RetryAfter = 0.0;
	/** Fields added to the stage's "error" when the failure ends the item; may be null. */
	TSharedPtr<FJsonObject> Detail;

	static FTeskuBatchFailure Make(ETeskuBatchFailureKind Kind, const FString& Message, const FString& Code = FString());
	/** "rate limited for %.0fs", waiting Seconds. */
	static FTeskuBatchFailure RateLimited(double Seconds);
	/** The failure for an error of the service clients. */
	static FTeskuBatchFailure FromError(const FTeskuError& Error);
};
