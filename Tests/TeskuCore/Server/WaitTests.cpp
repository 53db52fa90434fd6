// Deferred waits for jobs and batches through the control routes: answered once the job is
// finalized, at their (capped) time-out, never blocking other connections.
#include <gtest/gtest.h>

#include "Batch/BatchTestSupport.h"
#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "Batch/TeskuBatches.h"
#include "FakeStageProvider.h"
#include "TempFolder.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuSchema.h"
#include "Containers/Ticker.h"
#include "HAL/PlatformProcess.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuWait.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpServerTesting.h"

using namespace ServerTest;

namespace
{
	/** A reply that a synthetic request received, kept alive past the test for late answers. */
	struct FSyntheticReply
	{
		int Status = 0;
		std::string Body;
		bool IsSet() const { return Status != 0; }
	};

	// Fixture for waits that can be observed from two sides: over a real socket with FTestClient
	// and Get, or through Dispatch without one. The second way lets a test check IsSet right after
	// the call, which separates a reply given at once from one that needs later ticks.
	class FWaitTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			FServerTest::SetUp();
			StartControl();
			// Shares the gate that test_gated_job takes, so releasing this copy ends a job started
			// through /call. A test that wants a fresh gate has to set both this member and
			// CurrentGate().
			Gate = CurrentGate();
			// FTeskuBatches is process-wide, so its folder is pointed at this test's own temporary
			// one and put back in TearDown.
			FTeskuBatches::Get().FolderOverride = BatchTemp / TEXT("batches");
		}

		void TearDown() override
		{
			FTeskuBatches& Host = FTeskuBatches::Get();
			// The engine is stopped before its factory, folder and options are taken away, so
			// nothing still running loses them midway. The resets then keep one test's overrides
			// from reaching the next, because the host object outlives the fixture.
			Host.StopAndWait();
			Host.OperationsFactory = nullptr;
			Host.FolderOverride.Empty();
			Host.OptionsOverride.Reset();
			FServerTest::TearDown();
		}

		FTempFolder BatchTemp;

		/** Puts a request through the host's checks and routes without a socket; answers at once or later. */
		std::shared_ptr<FSyntheticReply> Dispatch(EHttpServerRequestVerbs Verb, const FString& Target, const std::string& Body = std::string())
		{
			FHttpServerRequest Request;
			EXPECT_TRUE(UE::Testing::MakeHttpServerRequest(Verb, Target, Request));
			// The request goes through the host's own checks, so it has to carry the token like a
			// socket client would.
			Request.Headers.Add(TEXT("Authorization"), TArray<FString>{TEXT("Bearer ") + Token});
			// Copies the raw bytes by length, without a terminating zero; an empty body appends
			// nothing.
			Request.Body.Append((const uint8*)Body.data(), (int32)Body.size());
			// Shared with the callback by value: a deferred answer arrives after Dispatch has
			// returned, so the callback must not refer to a local of this function.
			std::shared_ptr<FSyntheticReply> Reply = std::make_shared<FSyntheticReply>();
			UE::Testing::DispatchHttpRequest(FTeskuHttpHost::Get().GetRouter().ToSharedRef(), Request, [Reply](TUniquePtr<FHttpServerResponse>&& Response)
			{
				Reply->Status = (int)Response->Code;
				// The text is copied because the response belongs to the callback's parameter and
				// is gone once that ends.
				Reply->Body.assign((const char*)Response->Body.GetData(), (size_t)Response->Body.Num());
			});
			return Reply;
		}

		std::shared_ptr<FSyntheticReply> Call(const std::string& Body) { return Dispatch(EHttpServerRequestVerbs::VERB_POST, TEXT("/call"), Body); }

		// Pumps the loop until the callback has stored a status. False means the limit passed
		// without an answer, so callers assert on the result before they read the body.
		static bool PumpUntilSet(const std::shared_ptr<FSyntheticReply>& Reply, double TimeoutSeconds = 5.0)
		{
			return UE::Testing::PumpUntil([&Reply]() { return Reply->IsSet(); }, TimeoutSeconds);
		}

		/** The job the gated-job command started, from its reply or the manager. */
		static TSharedPtr<FTeskuJob> NewestJob()
		{
			// Takes the last entry of the list as the newest job, so it has to be called before
			// another job is started. With no jobs it returns null, which callers check.
			const TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
			return Jobs.Num() > 0 ? TSharedPtr<FTeskuJob>(Jobs.Last()) : nullptr;
		}

		// Holds the current test's job open: the job keeps running until Release gives it an
		// outcome or it is cancelled. A gate released before its job starts lets that job finish
		// without waiting.
		std::shared_ptr<FJobGate> Gate;
	};
}

TEST_F(FWaitTest, CallWithWaitAnswersSoonAfterTheJobIsFinalized)
{
	FTestClient Client(Port);
	Client.Send(Authed("POST", "/call", "{\"command\":\"test_gated_job\",\"wait\":true}"));
	// One pending entry proves that the request has arrived and is parked. Without this step the
	// check for "no response yet" could pass merely because the host had not read the socket.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuHttpHost::Get().PendingCount() == 1; }, 30.0));
	// Gives a wrongly early answer time to be sent and received before its absence is checked.
	UE::Testing::PumpFor(0.3);
	Client.Pump();
	EXPECT_FALSE(Client.TakeResponse().has_value()) << "answered while the job still runs";

	// Another connection is served while the call waits.
	EXPECT_EQ(Get("/ping", 1.0).Status, 200);

	// The job is fetched while it still runs, so that its id and finalized flag can be compared
	// with the reply later.
	const TSharedPtr<FTeskuJob> Job = NewestJob();
	ASSERT_TRUE(Job.IsValid());
	Gate->Release(EGateOutcome::Succeed);
	const FTestResponse Response = AwaitReply(Client, 5.0);
	ASSERT_EQ(Response.Status, 200);
	EXPECT_TRUE(Job->bFinalized.load());

	const TSharedPtr<FJsonObject> Body = BodyObject(Response);
	ASSERT_TRUE(Body.IsValid());
	EXPECT_TRUE(Body->GetBoolField(TEXT("ok")));
	const TSharedPtr<FJsonObject> Result = Body->GetObjectField(TEXT("result"));
	TArray<FString> Keys;
	Result->Values.GetKeys(Keys);
	// The joined string fixes both the set of members and their order in the reply.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))), "job_id,kind,job,waited");
	EXPECT_EQ(Result->GetStringField(TEXT("job_id")), Job->Id);
	EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Result->GetObjectField(TEXT("job"))->GetStringField(TEXT("status"))), "succeeded");
	EXPECT_TRUE(Result->GetObjectField(TEXT("job"))->GetBoolField(TEXT("finalized")));
}

// A call that waits reports the job's bad end as its own error, while the job itself still comes
// back under "result". Each row gives one way to end the job and the exact error expected.
TEST_F(FWaitTest, CallWithWaitTurnsFailureAndCancellationIntoErrors)
{
	struct FCase
	{
		const char* Name;
		EGateOutcome Outcome;
		// An empty text makes the reply fall back to a general sentence, as the second row shows.
		const TCHAR* FailMessage;
		// When true the job is cancelled and Outcome is not used; the gate stays unreleased.
		bool bCancel;
		const char* Code;
		const char* Message;
	};
	const FCase Cases[] = {
		{"failed with a message", EGateOutcome::Fail, TEXT("The mesh could not be made."), false, "job_failed", "The mesh could not be made."},
		{"failed without one", EGateOutcome::Fail, TEXT(""), false, "job_failed", "The job did not finish."},
		{"cancelled", EGateOutcome::Pending, TEXT(""), true, "job_cancelled", "Cancelled."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A released gate stays open, so reusing the previous row's gate would let the next job
		// end before the wait was seen to be pending. Both the fixture's copy and the one the
		// command takes are replaced before the call.
		Gate = std::make_shared<FJobGate>();
		Gate->FailMessage = Case.FailMessage;
		CurrentGate() = Gate;
		const std::shared_ptr<FSyntheticReply> Reply = Call("{\"command\":\"test_gated_job\",\"wait\":true,\"timeout\":20}");
		ASSERT_FALSE(Reply->IsSet());
		const TSharedPtr<FTeskuJob> Job = NewestJob();
		ASSERT_TRUE(Job.IsValid());
		if (Case.bCancel) { ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue()); }
		else { Gate->Release(Case.Outcome); }
		ASSERT_TRUE(PumpUntilSet(Reply));
		// The HTTP status stays 200 because the request itself was served; the failure shows only
		// in "ok" and "error".
		EXPECT_EQ(Reply->Status, 200);
		const TSharedPtr<FJsonObject> Body = ParseObject(Reply->Body);
		ASSERT_TRUE(Body.IsValid());
		EXPECT_FALSE(Body->GetBoolField(TEXT("ok")));
		// Compares the whole error object, so an additional member would fail too. The second row
		// must give {"code":"job_failed","message":"The job did not finish."}.
		EXPECT_EQ(Condensed(Body->GetObjectField(TEXT("error"))), std::string("{\"code\":\"") + Case.Code + "\",\"message\":\"" + Case.Message + "\"}");
		EXPECT_TRUE(Body->GetObjectField(TEXT("result"))->GetBoolField(TEXT("waited")));
	}
}

TEST_F(FWaitTest, CallWithWaitIsCutToFiftySeconds)
{
	const std::shared_ptr<FSyntheticReply> Reply = Call("{\"command\":\"test_gated_job\",\"wait\":true,\"timeout\":600}");
	ASSERT_FALSE(Reply->IsSet());
	// Moves the test clock instead of sleeping. After 48 s a 50 s wait must still be open; 3 s
	// more make 51 s, which is past the cap but far from the 600 s asked for.
	UE::Testing::AdvanceMonotonicClock(48.0);
	UE::Testing::PumpFor(0.3);
	EXPECT_FALSE(Reply->IsSet());
	UE::Testing::AdvanceMonotonicClock(3.0);
	ASSERT_TRUE(PumpUntilSet(Reply));
	EXPECT_EQ(Reply->Status, 200);
	const TSharedPtr<FJsonObject> Body = ParseObject(Reply->Body);
	// Running out of time is not an error here: the reply is ok with "waited" false and shows the
	// job still running.
	EXPECT_TRUE(Body->GetBoolField(TEXT("ok")));
	EXPECT_FALSE(Body->GetObjectField(TEXT("result"))->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Body->GetObjectField(TEXT("result"))->GetObjectField(TEXT("job"))->GetStringField(TEXT("status"))), "running");
}

TEST_F(FWaitTest, WaitJobAnswersAtOnceOnTheNextTickOrAtItsCap)
{
	// Finalized already: at once, with no pending entry.
	const std::shared_ptr<FJobGate> DoneGate = std::make_shared<FJobGate>();
	DoneGate->Release(EGateOutcome::Succeed);
	const TSharedRef<FTeskuJob> Done = StartGatedJob(DoneGate);
	// The wait tests for finalized, not just ended, so the job must have got that far for the
	// reply to come within the call.
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Done->bFinalized.load(); }, 30.0));
	const std::string DoneId = Utf8(Done->Id);
	const std::shared_ptr<FSyntheticReply> AtOnce = Call("{\"command\":\"wait_job\",\"params\":{\"job_id\":\"" + DoneId + "\"}}");
	ASSERT_TRUE(AtOnce->IsSet());
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
	const TSharedPtr<FJsonObject> AtOnceResult = ParseObject(AtOnce->Body)->GetObjectField(TEXT("result"));
	TArray<FString> Keys;
	AtOnceResult->Values.GetKeys(Keys);
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))), "job_id,job,finished,waited,status");
	EXPECT_TRUE(AtOnceResult->GetBoolField(TEXT("waited")));
	EXPECT_TRUE(AtOnceResult->GetBoolField(TEXT("finished")));
	EXPECT_EQ(Utf8(AtOnceResult->GetStringField(TEXT("status"))), "succeeded");

	// Running, time-out 0: the next tick, waited and finished false; a top-level timeout plays no part.
	const TSharedRef<FTeskuJob> Running = StartGatedJob(Gate);
	const std::string RunningId = Utf8(Running->Id);
	// The two time-outs differ on purpose: 30 at the top level and 0 inside params. The inner one
	// decides, so the wait ends with the job still running.
	const std::shared_ptr<FSyntheticReply> Zero = Call("{\"command\":\"wait_job\",\"timeout\":30,\"params\":{\"job_id\":\"" + RunningId + "\",\"timeout\":0}}");
	// Even with time-out 0 a running job goes through the pending list and is answered on a later
	// tick. batch_wait differs: there a time-out of 0 is answered within the call.
	EXPECT_FALSE(Zero->IsSet());
	ASSERT_TRUE(PumpUntilSet(Zero, 30.0));
	const TSharedPtr<FJsonObject> ZeroResult = ParseObject(Zero->Body)->GetObjectField(TEXT("result"));
	EXPECT_FALSE(ZeroResult->GetBoolField(TEXT("waited")));
	EXPECT_FALSE(ZeroResult->GetBoolField(TEXT("finished")));

	// Asked for 300 s, held 50 s at most.
	const std::shared_ptr<FSyntheticReply> Long = Call("{\"command\":\"Wait_Job\",\"params\":{\"job_id\":\"" + RunningId + "\",\"timeout\":300}}");
	UE::Testing::AdvanceMonotonicClock(48.0);
	UE::Testing::PumpFor(0.3);
	EXPECT_FALSE(Long->IsSet());
	UE::Testing::AdvanceMonotonicClock(3.0);
	// The clock already stands 51 s past the start, so the short limit is enough; a wait that kept
	// the 300 s asked for would fail here.
	ASSERT_TRUE(PumpUntilSet(Long, 2.0));
	EXPECT_FALSE(ParseObject(Long->Body)->GetObjectField(TEXT("result"))->GetBoolField(TEXT("waited")));

	// Waiting, then the job finishes: answered soon after with waited true.
	const std::shared_ptr<FSyntheticReply> Finishing = Call("{\"command\":\"wait_job\",\"params\":{\"job_id\":\"" + RunningId + "\",\"timeout\":20}}");
	UE::Testing::PumpFor(0.2);
	EXPECT_FALSE(Finishing->IsSet());
	Gate->Release(EGateOutcome::Succeed);
	ASSERT_TRUE(PumpUntilSet(Finishing, 30.0));
	EXPECT_TRUE(ParseObject(Finishing->Body)->GetObjectField(TEXT("result"))->GetBoolField(TEXT("waited")));

	const std::shared_ptr<FSyntheticReply> Unknown = Call("{\"command\":\"wait_job\",\"params\":{\"job_id\":\"nope\"}}");
	ASSERT_TRUE(Unknown->IsSet());
	EXPECT_EQ(Unknown->Status, 404);
	EXPECT_EQ(Unknown->Body, "{\"ok\":false,\"error\":{\"code\":\"unknown_job\",\"message\":\"No such job.\"}}");
	// A missing id is treated like an unknown one, with 404, instead of being refused as a bad
	// parameter.
	const std::shared_ptr<FSyntheticReply> NoId = Call("{\"command\":\"wait_job\"}");
	EXPECT_EQ(NoId->Status, 404);
}

// Unlike /call with "wait", wait_job only reports on a job, so a cancelled one is an ordinary
// result with its status and "ok" stays true.
TEST_F(FWaitTest, WaitJobOnACancelledJobIsNoError)
{
	const TSharedRef<FTeskuJob> Job = StartGatedJob(Gate);
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue());
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Job->bFinalized.load(); }, 30.0));
	const std::shared_ptr<FSyntheticReply> Reply = Call("{\"command\":\"wait_job\",\"params\":{\"job_id\":\"" + Utf8(Job->Id) + "\"}}");
	ASSERT_TRUE(Reply->IsSet());
	const TSharedPtr<FJsonObject> Body = ParseObject(Reply->Body);
	EXPECT_TRUE(Body->GetBoolField(TEXT("ok")));
	EXPECT_EQ(Utf8(Body->GetObjectField(TEXT("result"))->GetStringField(TEXT("status"))), "cancelled");
}

TEST_F(FWaitTest, CursorIsTruncatedTowardZero)
{
	// Six lines leave different remainders after cursors 2 and 4, which the last comparison
	// depends on.
	Gate->LogLines = 6;
	const TSharedRef<FTeskuJob> Job = StartGatedJob(Gate);
	// All lines must be in the log before the first snapshot; otherwise two replies could differ
	// because the log grew and not because of the cursor.
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Job->LogNum() >= 6; }, 30.0));
	const std::string Id = Utf8(Job->Id);
	// Returns the job snapshot seen from the given cursor. Time-out 0 gets a reply while the gate
	// still holds the job, so each call looks at the same running job.
	auto LogOf = [this, &Id](const char* Cursor)
	{
		// The cursor is put in as a bare JSON number, so "2.9" reaches the server as a fraction
		// and not as a string.
		const std::shared_ptr<FSyntheticReply> Reply = Call("{\"command\":\"wait_job\",\"params\":{\"job_id\":\"" + Id + "\",\"timeout\":0,\"cursor\":" + Cursor + "}}");
		EXPECT_TRUE(PumpUntilSet(Reply, 30.0));
		const TSharedPtr<FJsonObject> Body = ParseObject(Reply->Body);
		return Body.IsValid() ? Condensed(Body->GetObjectField(TEXT("result"))->GetObjectField(TEXT("job"))) : std::string();
	};
	const std::string AtTwo = LogOf("2");
	// 2.9 must act as 2; rounding would make it 3 and leave out one more line.
	EXPECT_EQ(LogOf("2.9"), AtTwo);
	// Shows that the cursor changes the snapshot at all, without which the equality above would
	// prove nothing.
	EXPECT_NE(LogOf("4"), AtTwo);
}

TEST_F(FWaitTest, JobRouteWaitsOnlyWhenAskedAndTheJobIsNotFinalized)
{
	const TSharedRef<FTeskuJob> Job = StartGatedJob(Gate);
	const FString Target = TEXT("/jobs/") + Job->Id;

	// No wait, zero, and text that is not a plain number all mean "answer now". "1e3" is in the
	// list so that it is not read as 1000 seconds.
	for (const TCHAR* Query : {TEXT(""), TEXT("?wait=0"), TEXT("?wait=abc"), TEXT("?wait=1e3")})
	{
		const std::shared_ptr<FSyntheticReply> Now = Dispatch(EHttpServerRequestVerbs::VERB_GET, Target + Query);
		ASSERT_TRUE(Now->IsSet()) << Utf8(Query);
		EXPECT_EQ(Now->Status, 200);
		EXPECT_EQ(Utf8(ParseObject(Now->Body)->GetObjectField(TEXT("result"))->GetStringField(TEXT("status"))), "running");
	}

	const std::shared_ptr<FSyntheticReply> Held = Dispatch(EHttpServerRequestVerbs::VERB_GET, Target + TEXT("?wait=10"));
	EXPECT_FALSE(Held->IsSet());
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 1);

	// Ended, but not finalized yet: the core ticker alone (no game-thread tasks) keeps the wait open.
	Gate->Release(EGateOutcome::Succeed);
	// Sleeps instead of pumping, so the job's own thread can end it while the finish step, which
	// needs the game thread, cannot run. The loop gives up after 5000 sleeps of 1 ms.
	for (int32 Spin = 0; Spin < 5000 && !Job->IsTerminal(); ++Spin) { FPlatformProcess::Sleep(0.001f); }
	ASSERT_TRUE(Job->IsTerminal());
	// Makes sure the test really stands in the gap between ended and finalized; otherwise the next
	// check would mean nothing.
	ASSERT_FALSE(Job->bFinalized.load());
	FTSTicker::GetCoreTicker().Tick(0.2f);
	EXPECT_FALSE(Held->IsSet()) << "a job whose finish step has not run is not finished";

	// Full pumping also runs the game-thread tasks, so the finish step happens and the held
	// request is released.
	ASSERT_TRUE(PumpUntilSet(Held, 30.0));
	EXPECT_TRUE(Job->bFinalized.load());
	const TSharedPtr<FJsonObject> Snapshot = ParseObject(Held->Body)->GetObjectField(TEXT("result"));
	EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("status"))), "succeeded");

	const std::shared_ptr<FSyntheticReply> Finalized = Dispatch(EHttpServerRequestVerbs::VERB_GET, Target + TEXT("?wait=10"));
	EXPECT_TRUE(Finalized->IsSet()) << "a finalized job is answered at once";
}

TEST_F(FWaitTest, BatchWaitWithoutAnEngine)
{
	const std::shared_ptr<FSyntheticReply> None = Call("{\"command\":\"batch_wait\",\"params\":{\"batch_id\":\"b1\"}}");
	ASSERT_TRUE(None->IsSet());
	EXPECT_EQ(None->Status, 422);
	EXPECT_EQ(None->Body, "{\"ok\":false,\"error\":{\"code\":\"unknown_batch\",\"message\":\"No batch has run in this editor session yet.\"}}");

	// A handover: the engine stopped without waiting while its submission is still out.
	FTeskuBatches& Host = FTeskuBatches::Get();
	const TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
	// Keeps the submission from returning until OpenGate, so that the engine still has work out
	// when it is shut down.
	Provider->Script(EFakeSlot::Submit, FString(), FFakeAnswer::Doing(FFakeAnswer::EAction::Gate));
	Host.OperationsFactory = [Provider](const FString&) -> TSharedRef<ITeskuBatchOperations> { return Provider; };
	Host.OptionsOverride = FTeskuBatchEngineOptions::Fast();
	const TValueOrError<TSharedPtr<FTeskuBatchEngine>, FTeskuError> Made = Host.Engine(true);
	ASSERT_TRUE(Made.HasValue());
	ASSERT_TRUE(Made.GetValue()->SubmitBatch(BatchTest::Request(1)).HasValue());
	// Shutdown must come after the submission has reached the provider; before that there would be
	// no open call to keep the host in its restarting state.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Provider]() { return Provider->CallCount(EFakeSlot::Submit) == 1; }, 30.0));
	Host.Shutdown();
	ASSERT_TRUE(Host.IsRestarting());
	const std::shared_ptr<FSyntheticReply> Restarting = Call("{\"command\":\"batch_wait\",\"params\":{\"batch_id\":\"b1\"}}");
	ASSERT_TRUE(Restarting->IsSet());
	EXPECT_EQ(Restarting->Status, 422);
	EXPECT_EQ(Utf8(ParseObject(Restarting->Body)->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "batches_restarting");
	// Letting the held submission return is what allows the restart to end, so this must precede
	// the wait for it.
	Provider->OpenGate();
	EXPECT_TRUE(UE::Testing::PumpUntil([&Host]() { return !Host.IsRestarting(); }, 30.0));
}

TEST_F(FWaitTest, BatchWaitAnswersOnAChangeOrSettlingOrAtItsTimeOut)
{
	FTeskuBatches::Get().OperationsFactory = [](const FString&) -> TSharedRef<ITeskuBatchOperations> { return MakeShared<FScriptedOperations>(); };
	const TSharedPtr<FTeskuBatchEngine> Engine = FTeskuBatches::Get().Engine(false).GetValue();
	const FString BatchId = BatchTest::BatchIdOf(Engine->SubmitBatch(BatchTest::Request(1)));
	const std::string Id = Utf8(BatchId);
	// Members is placed straight after batch_id, so it must be empty or begin with a comma.
	auto Wait = [this, &Id](const std::string& Members) { return Call("{\"command\":\"batch_wait\",\"params\":{\"batch_id\":\"" + Id + "\"" + Members + "}}"); };
	auto TimedOut = [](const std::shared_ptr<FSyntheticReply>& Reply)
	{
		return ParseObject(Reply->Body)->GetObjectField(TEXT("result"))->GetBoolField(TEXT("timed_out"));
	};

	// timeout 0 answers at once: timed out unless the condition holds already (the new batch is at version 1).
	const std::shared_ptr<FSyntheticReply> Unchanged = Wait(",\"since\":1,\"timeout\":0");
	ASSERT_TRUE(Unchanged->IsSet());
	EXPECT_TRUE(TimedOut(Unchanged));
	// 0.7 is cut to 0, and version 1 is newer than that, so the condition holds already. Rounded
	// to 1 it would have timed out like the case above.
	const std::shared_ptr<FSyntheticReply> Changed = Wait(",\"since\":0.7,\"timeout\":0");
	ASSERT_TRUE(Changed->IsSet());
	EXPECT_FALSE(TimedOut(Changed));
	EXPECT_EQ(Utf8(ParseObject(Changed->Body)->GetObjectField(TEXT("result"))->GetStringField(TEXT("batch_id"))), Id);

	// A change of version ends a change wait; any word but "settled" waits for a change.
	const std::shared_ptr<FSyntheticReply> Change = Wait(",\"since\":1,\"until\":\"review\"");
	// The upper-case word shows that "settled" is matched without regard to case.
	const std::shared_ptr<FSyntheticReply> Settle = Wait(",\"since\":1,\"until\":\"SETTLED\"");
	UE::Testing::PumpFor(0.2);
	EXPECT_FALSE(Change->IsSet());
	EXPECT_FALSE(Settle->IsSet());
	// Raises the version without settling the batch, so just the change wait may end.
	FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, BatchTest::ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("running")); });
	ASSERT_TRUE(PumpUntilSet(Change, 30.0));
	EXPECT_FALSE(TimedOut(Change));
	UE::Testing::PumpFor(0.2);
	EXPECT_FALSE(Settle->IsSet()) << "a settle wait ignores versions";
	FTeskuBatchEngineTesting::Finish(*Engine, BatchId, BatchTest::ItemId(BatchId, 1), TEXT("succeeded"), FString());
	ASSERT_TRUE(PumpUntilSet(Settle, 30.0));
	EXPECT_EQ(Settle->Status, 200);
	EXPECT_FALSE(TimedOut(Settle));

	// At most 50 s, whatever is asked.
	const std::shared_ptr<FSyntheticReply> Capped = Wait(",\"since\":50,\"timeout\":500");
	UE::Testing::AdvanceMonotonicClock(48.0);
	UE::Testing::PumpFor(0.3);
	EXPECT_FALSE(Capped->IsSet());
	UE::Testing::AdvanceMonotonicClock(3.0);
	ASSERT_TRUE(PumpUntilSet(Capped, 2.0));
	EXPECT_TRUE(TimedOut(Capped));

	const std::shared_ptr<FSyntheticReply> Unknown = Call("{\"command\":\"batch_wait\",\"params\":{\"batch_id\":\"zz\",\"timeout\":5}}");
	ASSERT_TRUE(Unknown->IsSet());
	EXPECT_EQ(Unknown->Status, 422);
	EXPECT_EQ(Unknown->Body, "{\"ok\":false,\"error\":{\"code\":\"unknown_batch\",\"message\":\"No batch zz.\"}}");
	// Without params the id is empty and is looked up as such, which leaves the gap in the
	// message.
	const std::shared_ptr<FSyntheticReply> Empty = Call("{\"command\":\"batch_wait\"}");
	EXPECT_EQ(Utf8(ParseObject(Empty->Body)->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"))), "No batch .");
}

TEST_F(FWaitTest, BatchWaitChecksItsParametersWhenTheCommandIsRegistered)
{
	FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	// The parameter check needs a registered schema. If no batch_wait exists, a small one that
	// requires batch_id is added; its handler only fills the slot.
	if (!Registry.Contains(FName(TEXT("batch_wait"))))
	{
		FTeskuCommandBuilder(TEXT("batch_wait"))
			.Desc(TEXT("Waits for a batch."))
			.Params(FTeskuSchema::Object({FTeskuSchemaProperty(TEXT("batch_id"), FTeskuSchema::String(TEXT("The batch."), 1, -1))}, {TEXT("batch_id")}))
			.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); })
			.Register();
	}
	// Leaves out the required batch_id. With a schema this is refused with 400 before any batch is
	// looked up, where the unregistered command answered "No batch .".
	const std::shared_ptr<FSyntheticReply> Invalid = Call("{\"command\":\"batch_wait\",\"params\":{\"since\":1}}");
	ASSERT_TRUE(Invalid->IsSet());
	EXPECT_EQ(Invalid->Status, 400);
	const TSharedPtr<FJsonObject> Error = ParseObject(Invalid->Body)->GetObjectField(TEXT("error"));
	EXPECT_EQ(Utf8(Error->GetStringField(TEXT("code"))), "invalid_params");
	EXPECT_FALSE(Error->GetStringField(TEXT("message")).IsEmpty());

	// The command this test added does not stay for the suites after it.
	Registry.Reset();
	RegisterTestCommands();
}

// Checks the helper alone, without a server. Names are compared as FName, which ignores case.
TEST(TeskuWait, BlockingCommandsAreTheTwoWaits)
{
	EXPECT_TRUE(FTeskuWait::IsBlockingCommand(FName(TEXT("wait_job"))));
	EXPECT_TRUE(FTeskuWait::IsBlockingCommand(FName(TEXT("Wait_Job"))));
	EXPECT_TRUE(FTeskuWait::IsBlockingCommand(FName(TEXT("BATCH_WAIT"))));
	EXPECT_FALSE(FTeskuWait::IsBlockingCommand(FName(TEXT("get_job"))));
	EXPECT_FALSE(FTeskuWait::IsBlockingCommand(FName(TEXT("wait"))));
	EXPECT_EQ(FTeskuWait::ToCursor(2.9), 2);
	// Cut toward zero, not down: flooring would give -3.
	EXPECT_EQ(FTeskuWait::ToCursor(-2.9), -2);
	// A value beyond the int64 range is held at the maximum; a plain cast of it would be undefined
	// behaviour.
	EXPECT_EQ(FTeskuWait::ToCursor(1e300), MAX_int64);
}
