// FTeskuBatchEngineOptions: the batch engine's tuning: threads, tick, poll schedules, back-offs,
// the poll budget and the clock.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FTeskuRateLimiter;

struct TESKUCORE_API FTeskuBatchEngineOptions
{
	/** Worker threads (at least one is made); the task budget is twice this, the poll slice half. */
	int32 WorkerCount = 4;
	/** The scheduler never sleeps longer than four times this. */
	double TickSeconds = 0.5;
	/** Multiply every poll delay by a random factor in [0.85, 1.15]. */
	bool bJitter = true;
	/** Poll delays in seconds by stage name (any letter case); entry n follows n polls. */
	TMap<FString, TArray<double>> PollSchedules;
	/** Seconds before the next submission after the first, second, ... transient failure. */
	TArray<double> SubmitBackoff;
	/** Seconds before the next look for a lost run after each miss; after more misses the item is held. */
	TArray<double> ReconcileSchedule;
	/** The bucket every poll takes a token from; null: polls are not limited by the engine. */
	TSharedPtr<FTeskuRateLimiter> RequestBudget;
	/** The engine's only time source: seconds since 1970-01-01 UTC. Empty: the wall clock. */
	TFunction<double()> Clock;

	FTeskuBatchEngineOptions();

	/** For quick runs: 0.01 s ticks and polls, no jitter, short back-offs and looks. */
	static FTeskuBatchEngineOptions Fast();
	/** The wall clock as seconds since 1970-01-01 UTC. */
	static double WallClock();
};
