// Jobs whose work returns while another thread gives up on them or cancels them: the outcome is
// decided once, so a job that was given up on or asked to stop never ends succeeded.
#include <atomic>
#include <gtest/gtest.h>
#include "Async/Async.h"
#include "HAL/PlatformProcess.h"
#include "JobTestSupport.h"
#include "TeskuLog.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

using namespace JobTest;

namespace
{
	constexpr int32 Rounds = 1000;

	struct FRaceRecord
	{
		TSharedPtr<FTeskuJob> Job;
		/** The racing thread orphaned it and saw it cancelled right after. */
		std::atomic<bool> bSeenCancelled{false};
		std::atomic<int32> FinishCallbacks{0};
	};
}

TEST_F(FTeskuJobTest, OrphanAgainstFinishNeverTurnsACancelledJobIntoASuccess)
{
	TArray<TUniquePtr<FRaceRecord>> Records;
	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		Records.Add(MakeUnique<FRaceRecord>());
	}
	std::atomic<int32> Published{0};
	// One "Abandoned" line per round would bury the test's own output.
	LogTesku.SetVerbosity(ELogVerbosity::Warning);

	// The racing thread abandons each key as soon as its job is published.
	TFuture<void> Racer = Async(EAsyncExecution::Thread, [&Records, &Published]()
		{
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				while (Published.load() <= Round)
				{
					FPlatformProcess::Sleep(0.0f);
				}
				FRaceRecord& Record = *Records[Round];
				const FName Key(*FString::Printf(TEXT("race_%d"), Round));
				if (FTeskuJobManager::Get().Abandon(Key) == 1 && Record.Job->GetStatus() == ETeskuJobStatus::Cancelled)
				{
					Record.bSeenCancelled = true;
				}
			}
		});

	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		FRaceRecord& Record = *Records[Round];
		const FName Key(*FString::Printf(TEXT("race_%d"), Round));
		Record.Job = StartJob(TEXT("race"), [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("n"), 1)); }, Key, FString(),
			[&Record](const FTeskuJob&) { ++Record.FinishCallbacks; });
		Published = Round + 1;
		UE::Testing::PumpOnce();
	}
	Racer.Wait();
	LogTesku.ResetToDefault();

	int32 Cancelled = 0;
	for (const TUniquePtr<FRaceRecord>& Record : Records)
	{
		const TSharedRef<FTeskuJob> Job = Record->Job.ToSharedRef();
		ASSERT_TRUE(WaitFinalized(Job));
		const ETeskuJobStatus Status = Job->GetStatus();
		if (Record->bSeenCancelled.load())
		{
			EXPECT_EQ(Status, ETeskuJobStatus::Cancelled) << Utf8(Job->Id);
		}
		if (Status == ETeskuJobStatus::Succeeded)
		{
			EXPECT_FALSE(Job->GetError().IsSet()) << Utf8(Job->Id);
			EXPECT_TRUE(Job->GetResult().IsValid()) << Utf8(Job->Id);
		}
		else
		{
			ASSERT_EQ(Status, ETeskuJobStatus::Cancelled) << Utf8(Job->Id);
			EXPECT_FALSE(Job->GetResult().IsValid()) << Utf8(Job->Id);
			EXPECT_EQ(Utf8(Job->GetError().Message), "Cancelled.");
			++Cancelled;
		}
		// A job given up on while it ran never calls its owner back; one never given up on always
		// does, once. (Given up on after its outcome, it may or may not, but never twice.)
		EXPECT_LE(Record->FinishCallbacks.load(), 1) << Utf8(Job->Id);
		if (Record->bSeenCancelled.load())
		{
			EXPECT_EQ(Record->FinishCallbacks.load(), 0) << Utf8(Job->Id);
		}
		if (!Job->bDetached.load())
		{
			EXPECT_EQ(Record->FinishCallbacks.load(), 1) << Utf8(Job->Id);
		}
	}
	// The racer reached at least some jobs before their work answered, or the test proved nothing.
	RecordProperty("cancelled", Cancelled);
}

TEST_F(FTeskuJobTest, CancelAgainstFinishEitherCancelsOrLeavesTheSuccessAlone)
{
	TArray<TSharedRef<FTeskuJob>> Jobs;
	std::atomic<int32> Published{0};
	TArray<FString> Ids;
	Ids.SetNum(Rounds);

	TFuture<void> Racer = Async(EAsyncExecution::Thread, [&]()
		{
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				while (Published.load() <= Round)
				{
					FPlatformProcess::Sleep(0.0f);
				}
				// A job pruned from the history by now answers unknown_job, which is fine here.
				(void)FTeskuJobManager::Get().Cancel(Ids[Round]);
			}
		});

	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		Jobs.Add(StartJob(TEXT("cancel_race"), [](FTeskuJobContext&) -> FAnswer { return MakeValue(ResultWith(TEXT("n"), 1)); }));
		Ids[Round] = Jobs.Last()->Id;
		Published = Round + 1;
		UE::Testing::PumpOnce();
	}
	Racer.Wait();

	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		const TSharedRef<FTeskuJob>& Job = Jobs[Round];
		ASSERT_TRUE(WaitFinalized(Job));
		const ETeskuJobStatus Status = Job->GetStatus();
		ASSERT_TRUE(Status == ETeskuJobStatus::Succeeded || Status == ETeskuJobStatus::Cancelled) << Utf8(Job->Id);
		if (Job->bCancelRequested.load())
		{
			// The flag is only ever set on a job that had not ended, so it must have won.
			EXPECT_EQ(Status, ETeskuJobStatus::Cancelled) << Utf8(Job->Id);
		}
		EXPECT_EQ(Status == ETeskuJobStatus::Succeeded, Job->GetResult().IsValid()) << Utf8(Job->Id);
	}
	// The racer has ended; joined here, so no ended thread outlives the binary.
	EXPECT_TRUE(UE::Testing::JoinAllThreadsExcept(10.0, {TEXT("HttpManagerThread")}));
}
