// The core module object: its start-up line, and a shut-down that stops the relay first and then
// lets go of the jobs.
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include "HAL/PlatformProcess.h"
#include "Jobs/JobTestSupport.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuRelayClient.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"

using namespace JobTest;

class FTeskuCoreModuleTest : public FTeskuJobTest
{
protected:
	static const FName& ModuleName()
	{
		static const FName Name(TEXT("TeskuCore"));
		return Name;
	}

	void SetUp() override
	{
		FTeskuJobTest::SetUp();
		if (FModuleManager::Get().IsModuleLoaded(ModuleName()))
		{
			bWasLoaded = true;
			FModuleManager::Get().UnloadModule(ModuleName());
		}
	}

	void TearDown() override
	{
		if (bWasLoaded && !FModuleManager::Get().IsModuleLoaded(ModuleName()))
		{
			FModuleManager::Get().LoadModule(ModuleName());
		}
		FTeskuJobTest::TearDown();
	}

	bool bWasLoaded = false;
};

TEST_F(FTeskuCoreModuleTest, LoadingWritesOneLineWithTheVersionAndUserAgent)
{
	FLogCapture Log;
	ASSERT_NE(FModuleManager::Get().LoadModule(ModuleName()), nullptr);
	const TArray<FCapturedLogLine> Lines = Log.GetLines();
	int32 Ours = 0;
	for (const FCapturedLogLine& Line : Lines)
	{
		if (Line.Category == LogTesku.GetCategoryName())
		{
			++Ours;
			EXPECT_EQ(Line.Verbosity, ELogVerbosity::Log);
			EXPECT_EQ(Line.Message, FString::Printf(TEXT("Tesku %s loaded (%s)"), *FTeskuVersion::Get(), *FTeskuVersion::UserAgent()));
		}
	}
	EXPECT_EQ(Ours, 1);
	FModuleManager::Get().UnloadModule(ModuleName());
}

TEST_F(FTeskuCoreModuleTest, UnloadingWithNothingRunningStopsTheRelayAndReturnsAtOnce)
{
	ASSERT_NE(FModuleManager::Get().LoadModule(ModuleName()), nullptr);
	const int32 StopsBefore = FTeskuRelayClient::Get().StopCount();
	FLogCapture Log;
	EXPECT_TRUE(FModuleManager::Get().UnloadModule(ModuleName()));
	EXPECT_EQ(FTeskuRelayClient::Get().StopCount(), StopsBefore + 1);
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 0);
}

TEST_F(FTeskuCoreModuleTest, UnloadingStopsTheRelayBeforeItDetachesJobsAndWarnsOfOnesThatLinger)
{
	ASSERT_NE(FModuleManager::Get().LoadModule(ModuleName()), nullptr);
	const int32 StopsBefore = FTeskuRelayClient::Get().StopCount();
	std::atomic<int32> StopsWhenDetached{-1};
	std::atomic<bool> Release{false};
	// This work notices it was given up on, notes how often the relay had been stopped, and then
	// ignores the cancel until the test lets it go.
	const TSharedRef<FTeskuJob> Stubborn = StartJob(TEXT("module_stubborn"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			while (!Context.Job().bDetached.load())
			{
				FPlatformProcess::Sleep(0.001f);
			}
			StopsWhenDetached = FTeskuRelayClient::Get().StopCount();
			while (!Release.load())
			{
				FPlatformProcess::Sleep(0.001f);
			}
			return MakeValue(MakeShared<FJsonObject>());
		});

	// The job's two seconds pass on the test clock as soon as it has seen the detach.
	std::atomic<bool> bUnloaded{false};
	std::thread Clock([&]()
		{
			while (!bUnloaded.load())
			{
				if (StopsWhenDetached.load() >= 0)
				{
					UE::Testing::AdvanceMonotonicClock(0.5);
				}
				FPlatformProcess::Sleep(0.001f);
			}
		});
	FLogCapture Log;
	FModuleManager::Get().UnloadModule(ModuleName());
	bUnloaded = true;
	Clock.join();

	EXPECT_EQ(StopsWhenDetached.load(), StopsBefore + 1);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Job %s (module_stubborn) did not finish within 2 s of shutdown; left detached"), *Stubborn->Id)));
	EXPECT_EQ(Stubborn->GetStatus(), ETeskuJobStatus::Cancelled);

	// The test, not the shut-down, joins the lingering thread.
	Release = true;
	ASSERT_TRUE(WaitFinalized(Stubborn));
}
