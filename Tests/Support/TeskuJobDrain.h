// Ending a test's jobs: what still runs is cancelled, then the engine loop is pumped until every
// job the manager holds has been finalized (its end callbacks ran on the game thread).
#pragma once

#include <gtest/gtest.h>
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Testing/EngineLoopTesting.h"

inline bool AllTeskuJobsFinalized()
{
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		if (!Job->bFinalized.load()) { return false; }
	}
	return true;
}

inline void DrainTeskuJobs(double TimeoutSeconds = 30.0)
{
	// Jobs that others start when they end (a credits refresh after a paid run) are cancelled too,
	// or a test would wait out their retries against an address that never answers.
	const auto CancelRunning = []()
	{
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
		{
			if (!Job->bFinalized.load() && !Job->IsTerminal()) { FTeskuJobManager::Get().Cancel(Job->Id); }
		}
	};
	CancelRunning();
	EXPECT_TRUE(UE::Testing::PumpUntil([&CancelRunning]() { CancelRunning(); return AllTeskuJobsFinalized(); }, TimeoutSeconds)) << "a job never ended";
}

/** Asks every running job of the kind to stop: what a test's hook on a job's worker calls to cancel the job it runs in. */
inline void CancelTeskuJobsOfKind(const FString& Kind)
{
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		if (Job->Kind == Kind) { (void)FTeskuJobManager::Get().Cancel(Job->Id); }
	}
}
