/*
 * Sets the batch engine's timing: the constructor gives the normal poll, backoff and reconcile
 * delays in seconds, and Fast gives a set of hundredths of a second. Fast begins with a
 * constructed object and overrides parts of it, so the clock and the schedule keys carry over.
 */
#include "Batch/TeskuBatchEngineOptions.h"

#include "Http/TeskuRateLimiter.h"
#include "Misc/DateTime.h"

FTeskuBatchEngineOptions::FTeskuBatchEngineOptions()
{
	PollSchedules.Add(TEXT("image"), TArray<double>({5.0, 5.0, 10.0, 15.0, 20.0, 30.0}));
	for (const TCHAR* Stage : {TEXT("mesh"), TEXT("pbr"), TEXT("edit")}) { PollSchedules.Add(Stage, TArray<double>({10.0, 15.0, 20.0, 30.0, 45.0, 60.0})); }
	SubmitBackoff = TArray<double>({2.0, 5.0, 10.0, 20.0, 40.0});
	ReconcileSchedule = TArray<double>({15.0, 30.0, 60.0});
	Clock = &FTeskuBatchEngineOptions::WallClock;
}

FTeskuBatchEngineOptions FTeskuBatchEngineOptions::Fast()
{
	FTeskuBatchEngineOptions Options;
	Options.TickSeconds = 0.01;
	Options.bJitter = false;
	// Only the values are replaced, so a stage the constructor adds later is shortened here too.
	for (TPair<FString, TArray<double>>& Schedule : Options.PollSchedules) { Schedule.Value = TArray<double>({0.01}); }
	Options.SubmitBackoff = TArray<double>({0.01, 0.02});
	Options.ReconcileSchedule = TArray<double>({0.03, 0.03, 0.03});
	return Options;
}

double FTeskuBatchEngineOptions::WallClock()
{
	return FDateTime::UtcNow().ToUnixTimestampDecimal();
}
