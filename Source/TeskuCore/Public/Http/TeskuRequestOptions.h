// FTeskuRequestOptions: how one request to the service may retry, how long it may take, and
// the flag that cancels it.
#pragma once

#include <atomic>
#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuRequestOptions
{
	/** Retry transport failures and 500, 502, 503 and 504 answers (429 answers are retried
	 *  whatever this says). */
	bool bRetry = true;
	/** The time-out handed to the engine's request, in seconds; it counts from the moment the
	 *  request leaves, not while it waits for a connection. */
	float TimeoutSeconds = 120.0f;
	/** An attempt during which no byte moves for this long ends as timed out, so a service that
	 *  hangs fails its attempts quickly; 0 or less: none. */
	float ActivityTimeoutSeconds = 30.0f;
	/** The whole call, every retry and pause included, in seconds; 0: the client's bound
	 *  (FTeskuHttpClient::MaxCallSeconds), never less than TimeoutSeconds. */
	double DeadlineSeconds = 0.0;
	/** When set and true, the request stops as cancelled. Not owned; jobs pass their cancel flag. */
	const std::atomic<bool>* Cancel = nullptr;
	/** The most bytes a body read into memory may have (inflated ones too); 0 or less: the
	 *  client's cap for the kind of call (JSON answers: MaxJsonBodyBytes). A longer body fails as
	 *  "too_large" and is not asked for again. */
	int64 MaxBodyBytes = 0;

	bool IsCancelled() const { return Cancel != nullptr && Cancel->load(); }
};
