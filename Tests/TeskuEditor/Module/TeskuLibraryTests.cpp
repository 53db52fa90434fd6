// UTeskuLibrary, the in-process entry: commands run as the servers run them and answered as
// pretty JSON text, the wait for a started job on the game thread and from another thread.
#include "EditorModuleTest.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/TeskuHttpHost.h"
#include "Support/HttpTestClient.h"
#include "TeskuLibrary.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// Fixture that runs commands through UTeskuLibrary and checks the JSON text they answer. SetUp
	// registers two commands for the tests: count_params bumps Runs, and start_job starts a job
	// that spins until Release is set or the job is cancelled. Release therefore decides whether a
	// job is still running when a test looks at it, and a test that needs a pending job must leave
	// it false. TearDown sets it and pumps the game thread until no job is listed.
	class FTeskuLibraryTest : public FEditorModuleTest
	{
	protected:
		void SetUp() override
		{
			FEditorModuleTest::SetUp();
			FTeskuCoreCommands::RegisterAll();
			// Counts its runs and answers the number of parameters it was given.
			FTeskuCommandBuilder(TEXT("count_params"))
				.Params(FTeskuSchema::AnyObject(TEXT("anything")))
				.Handler([this](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
				{
					++Runs;
					const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					// Null parameters give -1, not 0, so the blank-text cases that expect 0 also
					// prove that the handler receives a real, empty object.
					Result->SetNumberField(TEXT("count"), Params.IsValid() ? Params->Values.Num() : -1);
					return MakeValue(Result);
				})
				.Register();
			// Starts a job that ends as "outcome" says once released, or once cancelled.
			FTeskuCommandBuilder(TEXT("start_job"))
				.ReturnsJob(true)
				.Params(FTeskuSchema::Object({MakeTuple(FString(TEXT("outcome")), FTeskuSchema::String(TEXT("ok or fail")))}, {}))
				.Handler([this](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
				{
					// A missing outcome reads as an empty string, so start_job with {} ends in
					// success.
					const bool bFail = FTeskuParams::Str(Params, TEXT("outcome"), FString()) == TEXT("fail");
					// The command answers as soon as the job is started; the lambda below is the
					// job's own work and may still be running long after this reply.
					return FTeskuCoreCommands::JobStartReply(FTeskuJobManager::Get().Start(TEXT("test_work"), Params, NAME_None, FString(), TEXT("Working..."),
						[this, bFail](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
						{
							// The loop relies on the work running off the game thread, because the
							// tests set Release or cancel from the game thread while it spins.
							while (!Release.load() && !Context.IsCancelled()) { std::this_thread::yield(); }
							if (bFail) { return MakeError(FTeskuError::Service(TEXT("The work broke."), TEXT("broke"))); }
							// A cancelled job also leaves the loop and ends here with a plain
							// value. The wait test still expects job_cancelled for it, so that
							// verdict does not come from this return value.
							return MakeValue(MakeShared<FJsonObject>());
						}));
				})
				.Register();
		}

		void TearDown() override
		{
			// The job captures this fixture and reads Release, so jobs must end before the fixture
			// goes away. Releasing first matters: a job left pending would otherwise spin through
			// the whole pump.
			Release.store(true);
			UE::Testing::PumpUntil([] { return FTeskuJobManager::Get().List(true).IsEmpty(); }, 30.0);
			FEditorModuleTest::TearDown();
		}

		static TSharedPtr<FJsonObject> Parse(const FString& Text)
		{
			return Json(Text);
		}

		// Gives null when the envelope did not parse or has no result object.
		static TSharedPtr<FJsonObject> ResultOf(const TSharedPtr<FJsonObject>& Envelope)
		{
			const TSharedPtr<FJsonObject>* Result = nullptr;
			return Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("result"), Result) ? *Result : nullptr;
		}

		std::atomic<int32> Runs{0};
		// Atomic because the test thread writes it while the job's work polls it.
		std::atomic<bool> Release{false};
	};
}

TEST_F(FTeskuLibraryTest, ParamsTextIsReadAsAnObjectOrRefusedBeforeAnythingRuns)
{
	struct FCase
	{
		const TCHAR* Params;
		bool bRuns;
		int32 Count;
	};
	// Blank text counts as no parameters and runs with a count of 0. Valid JSON that is not an
	// object, such as [1] or a bare string, is refused just like broken JSON.
	const FCase Cases[] = {
		{TEXT(""), true, 0},
		{TEXT(" \t\r\n "), true, 0},
		{TEXT("{}"), true, 0},
		{TEXT(" {\"a\": 1, \"b\": [2]} "), true, 2},
		{TEXT("[1]"), false, 0},
		{TEXT("not json"), false, 0},
		{TEXT("{\"a\": 1"), false, 0},
		{TEXT("\"text\""), false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Params));
		// The counter runs on through the cases, so each one compares the difference: 1 for a run,
		// 0 for a refusal that never reached the handler.
		const int32 Before = Runs.load();
		const FString Text = UTeskuLibrary::Execute(TEXT("count_params"), Case.Params);
		const TSharedPtr<FJsonObject> Envelope = Parse(Text);
		ASSERT_TRUE(Envelope.IsValid());
		EXPECT_EQ(Runs.load() - Before, Case.bRuns ? 1 : 0);
		EXPECT_EQ(Envelope->GetBoolField(TEXT("ok")), Case.bRuns);
		if (Case.bRuns)
		{
			EXPECT_EQ(ResultOf(Envelope)->GetIntegerField(TEXT("count")), Case.Count);
			continue;
		}
		const TSharedPtr<FJsonObject> Error = Envelope->GetObjectField(TEXT("error"));
		EXPECT_EQ(Utf8(Error->GetStringField(TEXT("code"))), "invalid_params");
		EXPECT_EQ(Utf8(Error->GetStringField(TEXT("message"))), "ParamsJson is not a JSON object.");
	}
	// Answers are pretty-printed: a member per line, tabs, CR LF.
	const FString Pretty = UTeskuLibrary::Execute(TEXT("count_params"));
	EXPECT_TRUE(Pretty.StartsWith(TEXT("{\r\n\t\"ok\": true,\r\n"), ESearchCase::CaseSensitive)) << Utf8(Pretty);
	// The first pattern is also found inside the CR LF one, so this fails only when the result
	// line follows a bare LF.
	EXPECT_FALSE(Pretty.Contains(TEXT("\n\t\"result\"")) && !Pretty.Contains(TEXT("\r\n\t\"result\"")));
	const TSharedPtr<FJsonObject> Unknown = Parse(UTeskuLibrary::Execute(TEXT("no_such_command")));
	EXPECT_EQ(Utf8(Unknown->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "unknown_command");
}

TEST_F(FTeskuLibraryTest, AWaitAddsTheJobOrAnswersThePlainEnvelope)
{
	// A command that starts no job: the plain envelope, without "job" or "waited".
	const TSharedPtr<FJsonObject> Plain = ResultOf(Parse(UTeskuLibrary::Execute(TEXT("count_params"), TEXT("{}"), true, 5.0f)));
	EXPECT_FALSE(Plain->HasField(TEXT("job")));
	EXPECT_FALSE(Plain->HasField(TEXT("waited")));

	// No time (also a NaN time, which would otherwise never run out): the job as it stands, not waited for.
	for (const float Timeout : {0.0f, -1.0f, std::nanf("")})
	{
		SCOPED_TRACE(Timeout);
		const TSharedPtr<FJsonObject> Envelope = Parse(UTeskuLibrary::Execute(TEXT("start_job"), TEXT("{}"), true, Timeout));
		EXPECT_TRUE(Envelope->GetBoolField(TEXT("ok")));
		const TSharedPtr<FJsonObject> Result = ResultOf(Envelope);
		// Release is still false, so the job cannot have finished; "ok" above only says that it
		// was started.
		EXPECT_FALSE(Result->GetBoolField(TEXT("waited")));
		EXPECT_EQ(Utf8(Result->GetObjectField(TEXT("job"))->GetStringField(TEXT("id"))), Utf8(Result->GetStringField(TEXT("job_id"))));
	}
	// The three jobs of the loop above are still spinning. They must be gone before the cases
	// below, whose ticker cancels every job it finds listed.
	Release.store(true);
	ASSERT_TRUE(UE::Testing::PumpUntil([] { return FTeskuJobManager::Get().List(true).IsEmpty(); }, 30.0));
	Release.store(false);

	struct FCase
	{
		const char* What;
		const TCHAR* Params;
		bool bCancel;
		bool bOk;
		const char* Code;
	};
	const FCase Cases[] = {
		{"succeeds", TEXT("{}"), false, true, ""},
		{"fails", TEXT("{\"outcome\": \"fail\"}"), false, false, "job_failed"},
		{"is cancelled", TEXT("{}"), true, false, "job_cancelled"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Released in advance, the job ends by itself; in the cancel case it is held, so that only
		// the cancellation can end it.
		Release.store(!Case.bCancel);
		if (Case.bCancel)
		{
			// The job is cancelled while the caller pumps the game thread.
			FTSTicker::GetCoreTicker().AddTicker(TEXT("CancelTestJob"), 0.0f, [](float)
			{
				for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true)) { FTeskuJobManager::Get().Cancel(Job->Id); }
				// Returning false removes the ticker after one tick, so it cannot reach into a
				// later job.
				return false;
			});
		}
		const TSharedPtr<FJsonObject> Envelope = Parse(UTeskuLibrary::Execute(TEXT("start_job"), Case.Params, true, 60.0f));
		EXPECT_EQ(Envelope->GetBoolField(TEXT("ok")), Case.bOk);
		const TSharedPtr<FJsonObject> Result = ResultOf(Envelope);
		// A job that fails or is cancelled still answers a result beside the error, so the caller
		// can read the job and its log.
		ASSERT_TRUE(Result.IsValid());
		EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
		EXPECT_TRUE(Result->HasField(TEXT("job_id")));
		EXPECT_TRUE(Result->GetObjectField(TEXT("job"))->HasField(TEXT("log")));
		if (!Case.bOk)
		{
			const TSharedPtr<FJsonObject> Error = Envelope->GetObjectField(TEXT("error"));
			EXPECT_EQ(Utf8(Error->GetStringField(TEXT("code"))), Case.Code);
			EXPECT_FALSE(Error->HasField(TEXT("status_code")));
			if (!Case.bCancel) { EXPECT_EQ(Utf8(Error->GetStringField(TEXT("message"))), "The work broke."); }
		}
	}
}

TEST_F(FTeskuLibraryTest, AWaitFromAnotherThreadSleepsOnTheJob)
{
	// Started without a wait and not released, this job stays pending and is the first of the two
	// counted below.
	const TSharedPtr<FJsonObject> Started = ResultOf(Parse(UTeskuLibrary::Execute(TEXT("start_job"))));
	const FString JobId = Started->GetStringField(TEXT("job_id"));
	std::atomic<bool> bDone{false};
	FString Answer;
	// get_job answers without the game thread's hop when called there; from here it is posted.
	std::thread Waiter([&]
	{
		Answer = UTeskuLibrary::Execute(TEXT("start_job"), TEXT("{}"), true, 60.0f);
		bDone.store(true);
	});
	// A count of 2 means the waiter's own job is running too, so Release comes only after its
	// command has got through to the game thread.
	ASSERT_TRUE(UE::Testing::PumpUntil([] { return FTeskuJobManager::Get().List(true).Num() == 2; }, 30.0));
	Release.store(true);
	// The game thread must keep pumping here: joining at once would block the thread that the
	// waiter's posted command needs.
	ASSERT_TRUE(UE::Testing::PumpUntil([&] { return bDone.load(); }, 60.0));
	Waiter.join();
	// Answer is a plain string, read only after the join, when the other thread can no longer
	// write it.
	const TSharedPtr<FJsonObject> Envelope = Parse(Answer);
	EXPECT_TRUE(Envelope->GetBoolField(TEXT("ok"))) << Utf8(Answer);
	EXPECT_TRUE(ResultOf(Envelope)->GetBoolField(TEXT("waited")));
	EXPECT_FALSE(JobId.IsEmpty());
}

TEST_F(FTeskuLibraryTest, TheRegistryIsDescribedAsTheServersDescribeIt)
{
	const TArray<FString> Names = UTeskuLibrary::AllCommands();
	ASSERT_EQ(Names.Num(), FTeskuCommandRegistry::Get().Num());
	for (int32 Index = 1; Index < Names.Num(); ++Index) { EXPECT_LT(Names[Index - 1].Compare(Names[Index], ESearchCase::IgnoreCase), 0) << "sorted, once each"; }

	// An unknown name gives empty text, not an error envelope as Execute does.
	EXPECT_EQ(Utf8(UTeskuLibrary::Describe(TEXT("no_such_command"))), "");
	const TSharedPtr<FJsonObject> Described = Parse(UTeskuLibrary::Describe(TEXT("get_state")));
	EXPECT_EQ(Utf8(Described->GetStringField(TEXT("name"))), "get_state");
	EXPECT_TRUE(Described->HasField(TEXT("params")));
	EXPECT_TRUE(Described->GetBoolField(TEXT("remote")));
	// start_job is registered above without any remote setting, and is then described as not
	// remote.
	EXPECT_FALSE(Parse(UTeskuLibrary::Describe(TEXT("start_job")))->GetBoolField(TEXT("remote")));

	const TSharedPtr<FJsonObject> Capabilities = Parse(UTeskuLibrary::Capabilities());
	EXPECT_EQ(Utf8(Capabilities->GetStringField(TEXT("app"))), "unreal");
	EXPECT_EQ(Capabilities->GetArrayField(TEXT("commands")).Num(), Names.Num());
}

TEST_F(FTeskuLibraryTest, ServerInfoSaysWhetherTheHostListens)
{
	// Both start with values that no answer would give, so the checks show that the outputs are
	// written even when the call returns false.
	int32 Port = -1;
	FString Url = TEXT("stale");
	EXPECT_FALSE(UTeskuLibrary::GetServerInfo(Port, Url));
	EXPECT_EQ(Port, FTeskuHttpHost::Get().Port()) << "the stored port, even while off";
	EXPECT_EQ(Utf8(Url), "");

	ASSERT_TRUE(FTeskuHttpHost::Get().Start(FindFreePort(), TEXT("a-token-of-the-test-0001")).HasValue());
	EXPECT_TRUE(UTeskuLibrary::GetServerInfo(Port, Url));
	EXPECT_GT(Port, 0);
	EXPECT_EQ(Utf8(Url), Utf8(FString::Printf(TEXT("http://127.0.0.1:%d/mcp"), Port)));
	// The host is shared by the whole process, and the first check of this test counts on it being
	// off.
	FTeskuHttpHost::Get().Stop();
}
