// The limits on job threads: a process-wide cap on running jobs, and jobs that fail, rather than
// run on the caller's thread, when the system cannot start a thread for them.
#include <atomic>
#include <gtest/gtest.h>
#include "HAL/PlatformProcess.h"
#include "JobTestSupport.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

using namespace JobTest;

namespace
{
	/** Lifts the test thread limit whatever the test did. */
	struct FThreadLimitScope
	{
		explicit FThreadLimitScope(int32 Limit) { UE::Testing::SetThreadLimit(Limit); }
		~FThreadLimitScope() { UE::Testing::SetThreadLimit(0); }
	};
}

TEST_F(FTeskuJobTest, StartsPastTheRunningJobCapAreRefusedAsBusy)
{
	std::atomic<bool> Release{false};
	TArray<TSharedRef<FTeskuJob>> Running;
	for (int32 Index = 0; Index < FTeskuJobManager::MaxRunningJobs; ++Index)
	{
		Running.Add(StartJob(TEXT("capped"), WaitsFor(Release)));
	}
	EXPECT_EQ(Manager().NumRunningThreads(), FTeskuJobManager::MaxRunningJobs);

	const auto Refused = Manager().Start(TEXT("capped"), nullptr, NAME_None, FString(), FString(), Succeeds());
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Refused.GetError().Kind, ETeskuErrorKind::Busy);
	EXPECT_TRUE(Refused.GetError().Message.StartsWith(TEXT("Too many jobs are running (64 at most).")));

	Release.store(true);
	for (const TSharedRef<FTeskuJob>& Job : Running)
	{
		ASSERT_TRUE(WaitFinalized(Job));
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded);
	}
	// Once the threads are done, jobs start again.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().NumRunningThreads() == 0; }, 10.0));
	EXPECT_TRUE(WaitFinalized(StartJob(TEXT("capped"), Succeeds())));
}

TEST_F(FTeskuJobTest, AJobWithoutAThreadFailsAndNeverRunsOnTheCallersThread)
{
	std::atomic<bool> Release{false};
	std::atomic<int32> RunsOnGameThread{0};
	TArray<TSharedRef<FTeskuJob>> Jobs;
	TArray<FString> Finished;
	{
		// Room for two more threads than are live now: the third job gets none.
		const FThreadLimitScope Limit(UE::Testing::NumLiveThreads() + 2);
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Jobs.Add(StartJob(TEXT("limited"),
				[&Release, &RunsOnGameThread](FTeskuJobContext&) -> FAnswer
				{
					RunsOnGameThread += IsInGameThread() ? 1 : 0;
					while (!Release.load()) { FPlatformProcess::Sleep(0.001f); }
					return MakeValue(MakeShared<FJsonObject>());
				},
				FName(*FString::Printf(TEXT("limited_%d"), Index)), FString(), [&Finished](const FTeskuJob& Job) { Finished.Add(Job.Id); }));
		}
		ASSERT_TRUE(WaitFinalized(Jobs[2]));
	}
	EXPECT_EQ(Jobs[2]->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Jobs[2]->GetError().Code), "no_thread");
	EXPECT_FALSE(Jobs[2]->bHoldsBusyKey.load());
	EXPECT_TRUE(Finished.Contains(Jobs[2]->Id));

	Release.store(true);
	EXPECT_TRUE(WaitFinalized(Jobs[0]));
	EXPECT_TRUE(WaitFinalized(Jobs[1]));
	EXPECT_EQ(Jobs[0]->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(RunsOnGameThread.load(), 0);
}
