/*
 * Builds ready-made work for job tests, starts it through the one shared job manager, and pumps
 * the engine loop until a job's finalized flag is set. Before each test the fixture requires an
 * empty job list. Afterwards it cancels whatever is not finalized, pumps until that has ended, and
 * then waits for the job threads to disappear by name.
 */
#include "JobTestSupport.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

namespace JobTest
{
	TSharedPtr<FJsonObject> ResultWith(const TCHAR* Name, double Value)
	{
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetNumberField(Name, Value);
		return Result;
	}

	FTeskuJobManager::FWork Succeeds()
	{
		return [](FTeskuJobContext&) -> FAnswer { return MakeValue(MakeShared<FJsonObject>()); };
	}

	FTeskuJobManager::FWork SleepsFor(double Seconds)
	{
		return [Seconds](FTeskuJobContext& Context) -> FAnswer
		{
			TValueOrError<void, FTeskuError> Slept = Context.Sleep(Seconds);
			// A sleep that ends in an error hands that error on as the job's answer, so success
			// means the sleep ran its course.
			if (Slept.HasError())
			{
				return MakeError(Slept.StealError());
			}
			return MakeValue(MakeShared<FJsonObject>());
		};
	}

	FTeskuJobManager::FWork WaitsFor(std::atomic<bool>& Release)
	{
		// The flag is captured by reference, so it must outlive the job. The loop never looks at
		// the context: until the flag is set the work cannot return, and TearDown's wait for job
		// threads would time out.
		return [&Release](FTeskuJobContext&) -> FAnswer
		{
			while (!Release.load())
			{
				FPlatformProcess::Sleep(0.001f);
			}
			return MakeValue(ResultWith(TEXT("done"), 1));
		};
	}

	TSharedRef<FTeskuJob> StartJob(const FString& Kind, FTeskuJobManager::FWork Work, FName BusyKey, const FString& BusyMessage,
		FTeskuJobManager::FJobCallback OnFinish, FTeskuJobManager::FJobCallback OnCancel)
	{
		auto Started = FTeskuJobManager::Get().Start(Kind, nullptr, BusyKey, BusyMessage, TEXT("Starting..."), MoveTemp(Work), MoveTemp(OnFinish),
			MoveTemp(OnCancel));
		// Records the refusal's message first, because the check below stops the process when
		// there is no job to return.
		EXPECT_TRUE(Started.HasValue()) << (Started.HasError() ? Utf8(Started.GetError().Message) : std::string());
		check(Started.HasValue());
		return Started.GetValue();
	}

	bool WaitFinalized(const TSharedRef<FTeskuJob>& Job, double TimeoutSeconds)
	{
		return UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, TimeoutSeconds);
	}
}

void FTeskuJobTest::SetUp()
{
	// A fatal failure here skips the test body, but gtest still runs TearDown.
	ASSERT_TRUE(Manager().List(true).IsEmpty()) << "an earlier test left a job running";
}

void FTeskuJobTest::TearDown()
{
	// Whatever a test left running is given up on; its finalization and thread must still end.
	for (const TSharedRef<FTeskuJob>& Job : Manager().List(false))
	{
		if (!Job->bFinalized.load())
		{
			Manager().Cancel(Job->Id);
			EXPECT_TRUE(JobTest::WaitFinalized(Job)) << "job " << Utf8(Job->Id) << " (" << Utf8(Job->Kind) << ") never ended";
		}
	}
	// Only the job threads: the HTTP module's thread, once started, lives as long as the process.
	const bool bJoined = UE::Testing::PumpUntil([]()
		{
			return !UE::Testing::LiveThreadNames().ContainsByPredicate([](const FString& Name) { return Name.StartsWith(TEXT("TeskuJob-")); });
		},
		10.0);
	EXPECT_TRUE(bJoined) << "a job thread is still alive";
}

FString FTeskuJobTest::TempDir(const TCHAR* Name)
{
	const FString Dir = FPaths::Combine(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TEST_HOME")), Name, FGuid::NewGuid().ToString());
	IFileManager::Get().MakeDirectory(*Dir, true);
	return Dir;
}
