// The job commands through the registry: list, read, wait for and cancel jobs, and the journal.
#include <atomic>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "CoreCommandTestSupport.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "Commands/TeskuParams.h"
#include "Settings/TeskuConfig.h"
#include "Testing/EngineLoopTesting.h"
#include "Storage/TeskuDiagnostics.h"

using namespace JobTest;

namespace
{
	// Extra is placed between the closing quote of the id and the final brace, so it has to begin
	// with a comma. For a job abc, passing ,"cursor":1 gives {"job_id":"abc","cursor":1}.
	std::string IdParams(const TSharedRef<FTeskuJob>& Job, const std::string& Extra = std::string())
	{
		return R"({"job_id":")" + Utf8(Job->Id) + "\"" + Extra + "}";
	}

	// The returned work keeps a reference to Release, so the caller's flag must outlive the job.
	// Set it and wait for the job to be finalized before the test returns.
	FTeskuJobManager::FWork LogsTwoLinesThenWaits(std::atomic<bool>& Release)
	{
		return [&Release](FTeskuJobContext& Context) -> FAnswer
		{
			Context.Info(TEXT("first"));
			Context.Warning(TEXT("second"));
			while (!Release.load())
			{
				FPlatformProcess::Sleep(0.001f);
			}
			return MakeValue(ResultWith(TEXT("done"), 1));
		};
	}
}

TEST_F(FTeskuCoreCommandsTest, ListJobsIsOldestFirstAndCanHideEndedJobs)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Done = StartJob(TEXT("listed_done"), Succeeds());
	// Waiting here fixes the situation: one job has ended before the other starts, so both the
	// order and the active_only filter have a known answer.
	ASSERT_TRUE(WaitFinalized(Done));
	const TSharedRef<FTeskuJob> Running = StartJob(TEXT("listed_running"), WaitsFor(Release));

	const TArray<TSharedPtr<FJsonValue>> Active = Result(TEXT("list_jobs"), R"({"active_only":true})")->GetArrayField(TEXT("jobs"));
	ASSERT_EQ(Active.Num(), 1);
	EXPECT_EQ(Active[0]->AsObject()->GetStringField(TEXT("id")), Running->Id);

	const TArray<TSharedPtr<FJsonValue>> All = Result(TEXT("list_jobs"))->GetArrayField(TEXT("jobs"));
	// The manager is shared by the whole process and may still hold ended jobs of earlier tests.
	// The list is therefore only required to have two entries, and the comparisons count from its
	// end, where the newest are.
	ASSERT_GE(All.Num(), 2);
	EXPECT_EQ(All.Last()->AsObject()->GetStringField(TEXT("id")), Running->Id);
	EXPECT_EQ(All[All.Num() - 2]->AsObject()->GetStringField(TEXT("id")), Done->Id);
	Release = true;
	ASSERT_TRUE(WaitFinalized(Running));
}

TEST_F(FTeskuCoreCommandsTest, GetJobReadsTheLogFromTheCursorOn)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("read_log"), LogsTwoLinesThenWaits(Release));
	// The work writes nothing after its second line until it is released, so the log stays at 2
	// during the reads below.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->LogNum() == 2; }, 30.0));

	const TSharedPtr<FJsonObject> Whole = Result(TEXT("get_job"), IdParams(Job).c_str());
	EXPECT_EQ(Whole->GetArrayField(TEXT("log")).Num(), 2);
	EXPECT_EQ(Whole->GetNumberField(TEXT("log_cursor")), 2);
	// The cursor is the index of the first line wanted. With two lines, leaving it out gives both,
	// 1 gives only the second, and 2 gives none. The log_cursor of 2 in the first reply is thus
	// the value to pass next time to get only newer lines.
	const TSharedPtr<FJsonObject> Newer = Result(TEXT("get_job"), IdParams(Job, R"(,"cursor":1)").c_str());
	ASSERT_EQ(Newer->GetArrayField(TEXT("log")).Num(), 1);
	EXPECT_EQ(Utf8(Newer->GetArrayField(TEXT("log"))[0]->AsObject()->GetStringField(TEXT("message"))), "second");
	EXPECT_TRUE(Result(TEXT("get_job"), IdParams(Job, R"(,"cursor":2)").c_str())->GetArrayField(TEXT("log")).IsEmpty());

	const FTeskuEnvelope Unknown = Run(TEXT("get_job"), R"({"job_id":"000000000000"})");
	EXPECT_EQ(ErrorCode(Unknown), "unknown_job");
	EXPECT_EQ(ErrorMessage(Unknown), "No such job.");
	Release = true;
	ASSERT_TRUE(WaitFinalized(Job));
}

TEST_F(FTeskuCoreCommandsTest, WaitJobAnswersWhenTheJobIsFinalizedOrTheTimeIsUp)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("waited"), WaitsFor(Release));

	// A timeout of 0 only asks for the current state. Running out of time is not an error: the
	// command succeeds, with finished and waited both false.
	const TSharedPtr<FJsonObject> AtOnce = Result(TEXT("wait_job"), IdParams(Job, R"(,"timeout":0)").c_str());
	EXPECT_EQ(Keys(AtOnce), (std::vector<std::string>{"job_id", "job", "finished", "waited", "status"}));
	EXPECT_FALSE(AtOnce->GetBoolField(TEXT("finished")));
	EXPECT_FALSE(AtOnce->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(AtOnce->GetStringField(TEXT("status"))), "running");

	const TSharedPtr<FJsonObject> TimedOut = Result(TEXT("wait_job"), IdParams(Job, R"(,"timeout":0.2)").c_str());
	EXPECT_FALSE(TimedOut->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(TimedOut->GetStringField(TEXT("status"))), "running");

	// Waiting on the game thread keeps the engine loop running, so the job is finalized meanwhile.
	Release = true;
	const TSharedPtr<FJsonObject> Waited = Result(TEXT("wait_job"), IdParams(Job, R"(,"timeout":30)").c_str());
	EXPECT_TRUE(Waited->GetBoolField(TEXT("finished")));
	EXPECT_TRUE(Waited->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Waited->GetStringField(TEXT("status"))), "succeeded");
	EXPECT_EQ(Condensed(Waited->GetObjectField(TEXT("job"))->GetObjectField(TEXT("result"))), R"({"done":1})");

	// No time is spent waiting here, yet waited is true. It says that the job was finalized by the
	// time of the answer, not that the call blocked.
	const TSharedPtr<FJsonObject> Again = Result(TEXT("wait_job"), IdParams(Job, R"(,"timeout":0)").c_str());
	EXPECT_TRUE(Again->GetBoolField(TEXT("finished")));
	EXPECT_TRUE(Again->GetBoolField(TEXT("waited")));
}

// A job ends in two steps: its work reaches a terminal status on another thread, and the engine
// loop finalizes it later. This test looks between the two, where status already reads succeeded
// while finished is still false.
TEST_F(FTeskuCoreCommandsTest, WaitJobOnAnEndedJobNotYetFinalizedGivesItsStatus)
{
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("ended_early"), Succeeds());
	// No engine loop runs here, so the finalization stays queued.
	for (int32 Step = 0; Step < 10000 && !Job->IsTerminal(); ++Step)
	{
		FPlatformProcess::Sleep(0.001f);
	}
	// The timeout has to be 0. A longer wait on this thread would run the engine loop, finalize
	// the job and make finished true.
	const TSharedPtr<FJsonObject> Reply = Result(TEXT("wait_job"), IdParams(Job, R"(,"timeout":0)").c_str());
	EXPECT_EQ(Utf8(Reply->GetStringField(TEXT("status"))), "succeeded");
	EXPECT_FALSE(Reply->GetBoolField(TEXT("finished")));
	ASSERT_TRUE(WaitFinalized(Job));
}

TEST_F(FTeskuCoreCommandsTest, WaitJobFromAnotherThreadBlocksOnTheJob)
{
	std::atomic<bool> Release{false};
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("waited_off_thread"), WaitsFor(Release));
	// The thread's lambda refers to this string, so it must stay alive until the future is ready.
	const std::string Params = IdParams(Job, R"(,"timeout":30)");
	TFuture<FTeskuEnvelope> Waiting = Async(EAsyncExecution::Thread, [&Params]() { return Run(TEXT("wait_job"), Params.c_str()); });
	Release = true;
	// This thread has to keep the engine loop running while the other one blocks, since
	// finalization happens in that loop. Calling Get straight away would hold up the very step
	// that wait_job is waiting for.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Waiting]() { return Waiting.IsReady(); }, 30.0));
	const FTeskuEnvelope Envelope = Waiting.Get();
	ASSERT_TRUE(Envelope.Ok());
	EXPECT_TRUE(FTeskuParams::Obj(Envelope.Body, TEXT("result"))->GetBoolField(TEXT("waited")));
}

TEST_F(FTeskuCoreCommandsTest, CancelJobAsksARunningJobAndLeavesAnEndedOneAlone)
{
	// Left alone the job would sleep for 600 seconds, so its ending within the wait below is the
	// work of the cancel.
	const TSharedRef<FTeskuJob> Running = StartJob(TEXT("to_cancel"), SleepsFor(600.0));
	EXPECT_EQ(Condensed(Result(TEXT("cancel_job"), IdParams(Running).c_str())), R"({"job_id":")" + Utf8(Running->Id) + R"(","cancel_requested":true})");
	ASSERT_TRUE(WaitFinalized(Running));
	EXPECT_EQ(Running->GetStatus(), ETeskuJobStatus::Cancelled);

	const TSharedRef<FTeskuJob> Done = StartJob(TEXT("already_done"), Succeeds());
	ASSERT_TRUE(WaitFinalized(Done));
	// The reply says cancel_requested for an ended job too, while the job's own flag stays false
	// and its status stays Succeeded. The reply alone therefore does not tell whether there was
	// anything left to cancel.
	EXPECT_TRUE(Result(TEXT("cancel_job"), IdParams(Done).c_str())->GetBoolField(TEXT("cancel_requested")));
	EXPECT_EQ(Done->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_FALSE(Done->bCancelRequested.load());

	const FTeskuEnvelope Unknown = Run(TEXT("cancel_job"), R"({"job_id":"nope"})");
	EXPECT_EQ(ErrorCode(Unknown), "unknown_job");
	// The code is the same as for get_job, but this message names the id that was asked for.
	EXPECT_EQ(ErrorMessage(Unknown), "No job nope. Finished jobs are forgotten after a while.");
}

TEST_F(FTeskuCoreCommandsTest, ListFailuresReadsTheJournalNewestFirst)
{
	const FString Folder = FTeskuConfig::Effective().Storage().DiagnosticsDir();
	// Writes n from 0 to 24. Those divisible by 5, namely 0, 5, 10, 15 and 20, are refresh_credits
	// and the other twenty are import.
	for (int32 Index = 0; Index < 25; ++Index)
	{
		const std::string Record = R"({"kind":")" + std::string(Index % 5 == 0 ? "refresh_credits" : "import") + R"(","n":)" + std::to_string(Index) + "}";
		// The record with n 0 is still expected at the end of the test, so Keep must be at least
		// 25.
		ASSERT_FALSE(FTeskuDiagnostics::Append(Folder, JsonObject(Record.c_str()), FTeskuDiagnostics::Keep).IsEmpty());
	}

	const TSharedPtr<FJsonObject> Default = Result(TEXT("list_failures"));
	const TArray<TSharedPtr<FJsonValue>>& Records = Default->GetArrayField(TEXT("failures"));
	// Without a limit the command gives 20 records, so of the 25 written it answers 24 down to 5.
	ASSERT_EQ(Records.Num(), 20);
	EXPECT_EQ(Records[0]->AsObject()->GetNumberField(TEXT("n")), 24);
	EXPECT_EQ(Default->GetStringField(TEXT("log_path")), FTeskuDiagnostics::LogPath(Folder));

	// The kind is matched without regard to case. The limit of 200 is the highest accepted and
	// cuts nothing off here, so the five matches come back as 20, 15, 10, 5, 0.
	const TArray<TSharedPtr<FJsonValue>> Credits = Result(TEXT("list_failures"), R"({"kind":"REFRESH_CREDITS","limit":200})")->GetArrayField(TEXT("failures"));
	ASSERT_EQ(Credits.Num(), 5);
	EXPECT_EQ(Credits[0]->AsObject()->GetNumberField(TEXT("n")), 20);
	EXPECT_EQ(Credits[4]->AsObject()->GetNumberField(TEXT("n")), 0);
}

TEST_F(FTeskuCoreCommandsTest, AFailingJobLandsInTheJournalOfTheConfiguredCache)
{
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("journal_through_config"), [](FTeskuJobContext&) -> FAnswer
		{
			// The test writes no record itself; returning an error from the work is enough to
			// produce one. Its kind is the name the job was started with, which the filter below
			// relies on.
			return MakeError(FTeskuError::Service(TEXT("No."), TEXT("refused")));
		});
	ASSERT_TRUE(WaitFinalized(Job));
	const TArray<TSharedPtr<FJsonValue>> Records = Result(TEXT("list_failures"), R"({"kind":"journal_through_config"})")->GetArrayField(TEXT("failures"));
	ASSERT_EQ(Records.Num(), 1);
	// The matching id ties the record to this very job, not just to one of the same name.
	EXPECT_EQ(Records[0]->AsObject()->GetStringField(TEXT("job_id")), Job->Id);
}

TEST_F(FTeskuCoreCommandsTest, AnEmptyJournalGivesNoFailures)
{
	// SetUp points the cache at a fresh folder, so nothing has been journaled yet. Result also
	// expects success, so a journal that does not exist must read as an empty list and not as an
	// error.
	EXPECT_TRUE(Result(TEXT("list_failures"))->GetArrayField(TEXT("failures")).IsEmpty());
}
