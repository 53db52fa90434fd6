// DetachAll at shut-down: jobs are given up on, waited for a bounded time, and left behind with a
// warning when they do not end.
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "JobTestSupport.h"
#include "TeskuLog.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"

using namespace JobTest;

TEST_F(FTeskuJobTest, DetachAllWaitsForJobsThatStopAndLeavesTheOthersWithAWarning)
{
	bool bFinishCalled = false;
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Cooperative = StartJob(TEXT("shutdown_sleeper"), SleepsFor(600.0), NAME_None, FString(),
		[&bFinishCalled](const FTeskuJob&) { bFinishCalled = true; });
	const TSharedRef<FTeskuJob> Stubborn = StartJob(TEXT("shutdown_stubborn"), WaitsFor(Release), FName(TEXT("shutdown_key")));

	// Once the first job is done, the stubborn one's two seconds pass on the test clock at once.
	std::atomic<bool> bDetachReturned{false};
	std::thread Clock([&]()
		{
			while (!bDetachReturned.load())
			{
				if (Cooperative->bFinalized.load())
				{
					UE::Testing::AdvanceMonotonicClock(0.5);
				}
				FPlatformProcess::Sleep(0.001f);
			}
		});
	FLogCapture Log;
	Manager().DetachAll();
	bDetachReturned = true;
	Clock.join();

	EXPECT_TRUE(Cooperative->bFinalized.load());
	EXPECT_EQ(Cooperative->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(bFinishCalled);

	EXPECT_FALSE(Stubborn->bFinalized.load());
	EXPECT_TRUE(Stubborn->bDetached.load());
	EXPECT_EQ(Stubborn->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(Manager().IsBusy(FName(TEXT("shutdown_key"))));
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Job %s (shutdown_stubborn) did not finish within 2 s of shutdown; left detached"), *Stubborn->Id)));
	EXPECT_FALSE(Log.Contains(Cooperative->Id));
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning, LogTesku.GetCategoryName()), 1);

	// The stubborn work ends later; its thread is joined by the fixture.
	Release = true;
	ASSERT_TRUE(WaitFinalized(Stubborn));
	EXPECT_EQ(Stubborn->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(Stubborn->GetResult().IsValid());
}

TEST_F(FTeskuJobTest, DetachAllWithNothingRunningReturnsAtOnce)
{
	const TSharedRef<FTeskuJob> Done = StartJob(TEXT("shutdown_done"), Succeeds());
	ASSERT_TRUE(WaitFinalized(Done));
	FLogCapture Log;
	Manager().DetachAll();
	EXPECT_EQ(Log.Num(), 0);
	EXPECT_FALSE(Done->bDetached.load());
	EXPECT_EQ(Done->GetStatus(), ETeskuJobStatus::Succeeded);
}

TEST_F(FTeskuJobTest, DetachAllWaitsOnceForAllStuckJobsNotOnceForEach)
{
	std::atomic<bool> Release{false};
	TArray<TSharedRef<FTeskuJob>> Stuck;
	for (int32 Index = 0; Index < 6; ++Index) { Stuck.Add(StartJob(TEXT("shutdown_stuck"), WaitsFor(Release))); }

	// The test clock runs fast while DetachAll waits; how far it ran is the time a stop took. It
	// runs on its own thread, so a loaded machine that holds DetachAll back lets it run further: the
	// bound leaves room for that and still tells one shared wait from one wait per job (six).
	std::atomic<bool> bDetachReturned{false};
	const double Before = FPlatformTime::Seconds();
	std::thread Clock([&]()
		{
			while (!bDetachReturned.load())
			{
				UE::Testing::AdvanceMonotonicClock(0.01);
				FPlatformProcess::Sleep(0.001f);
			}
		});
	FLogCapture Log;
	Manager().DetachAll();
	bDetachReturned = true;
	Clock.join();

	// What DetachAll saw: the real time it took and the test clock's run on top.
	const double Waited = FPlatformTime::Seconds() - Before;
	EXPECT_GE(Waited, FTeskuJobManager::DetachWaitSeconds);
	EXPECT_LT(Waited, 3 * FTeskuJobManager::DetachWaitSeconds) << "each stuck job got a wait of its own";
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning, LogTesku.GetCategoryName()), 6);

	Release = true;
	for (const TSharedRef<FTeskuJob>& Job : Stuck) { ASSERT_TRUE(WaitFinalized(Job)); }
}
