// Tool calls that wait for a job or a batch: held by the host without holding the game thread,
// answered when the job is finalized or at the time-out, at once when they need not wait.
#include <gtest/gtest.h>

#include "Commands/TeskuCoreCommands.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobManager.h"
#include "Mcp/McpTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

using namespace ServerTest;
using namespace McpTest;

namespace
{
	class FMcpWaitTest : public FMcpTest
	{
	protected:
		void SetUp() override
		{
			FMcpTest::SetUp();
			FTeskuCoreCommands::RegisterAll();
			// Opened here because SendHeld posts with Session directly and does not go through
			// CallTool, which would open one when needed.
			Initialize();
		}

		/** Sends a tool call on a connection of its own and serves until the host holds it. */
		std::unique_ptr<FTestClient> SendHeld(const std::string& Name, const std::string& Arguments, const std::string& Id = "1")
		{
			// Compared with the count from before, so the helper also works while other calls are
			// held.
			const int32 Before = FTeskuHttpHost::Get().PendingCount();
			std::unique_ptr<FTestClient> Client = std::make_unique<FTestClient>(Port);
			Client->Send(McpRequest(ToolCallBody(Name, Arguments, Id), Session));
			// Returns only once the host holds the call. If the test went on earlier, the job
			// could end first and the call would be answered at once, which is a different path.
			EXPECT_TRUE(UE::Testing::PumpUntil([&]() { Client->Pump(); return FTeskuHttpHost::Get().PendingCount() > Before; }, 5.0));
			// The caller has to keep the client: the late reply arrives on this connection.
			return Client;
		}

		/** The reply of a held call as a JSON-RPC object. */
		static TSharedPtr<FJsonObject> Answer(FTestClient& Client, FTestResponse* OutResponse = nullptr)
		{
			const FTestResponse Response = AwaitReply(Client);
			EXPECT_EQ(Response.Status, 200) << Response.Body;
			// Parsing keeps the body alone, so a caller that checks headers asks for the whole
			// response.
			if (OutResponse) { *OutResponse = Response; }
			return ParseObject(Response.Body);
		}

		/** A job started through tesku_run that is still running. */
		std::string StartGated()
		{
			// Without wait the tool answers as soon as the job has started, which gives the test
			// its id while the gate is still closed.
			const TSharedPtr<FJsonObject> Started = StructuredResult(CallTool("tesku_run", "{\"command\":\"test_gated_job\"}"));
			EXPECT_TRUE(Started.IsValid());
			return Started.IsValid() ? Utf8(Started->GetStringField(TEXT("job_id"))) : std::string();
		}
	};

	TSharedPtr<FJsonObject> ToolResultOf(const TSharedPtr<FJsonObject>& Reply)
	{
		return Reply.IsValid() ? Reply->GetObjectField(TEXT("result")) : nullptr;
	}
}

TEST_F(FMcpWaitTest, RunWithWaitAnswersWhenTheJobEndsWithTheStartResultBesideTheWait)
{
	CurrentGate()->LogLines = 3;
	FTestResponse Response;
	// The id 0 is valid but easily taken for a missing one; the held reply must bring it back, and
	// as a number.
	std::unique_ptr<FTestClient> Client = SendHeld("tesku_run", "{\"command\":\"test_gated_job\",\"wait\":true,\"timeout\":20}", "0");

	// Held: nothing is answered while the job runs, and the loop goes on serving others.
	UE::Testing::PumpFor(0.3);
	Client->Pump();
	EXPECT_FALSE(Client->TakeResponse().has_value());
	EXPECT_EQ(McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", Session).Status, 200);

	CurrentGate()->Release(EGateOutcome::Succeed);
	const TSharedPtr<FJsonObject> Reply = Answer(*Client, &Response);
	ASSERT_TRUE(Reply.IsValid());
	EXPECT_EQ(Reply->TryGetField(TEXT("id"))->Type, EJson::Number);
	EXPECT_EQ(Utf8(Reply->GetStringField(TEXT("id"))), "0");
	// A held reply carries none of the protocol headers.
	EXPECT_EQ(Response.Header("MCP-Protocol-Version"), "");
	// An answered call leaves the host's list of held ones.
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);

	const TSharedPtr<FJsonObject> Tool = ToolResultOf(Reply);
	EXPECT_FALSE(IsError(Tool));
	const TSharedPtr<FJsonObject> Result = StructuredResult(Tool);
	ASSERT_TRUE(Result.IsValid());
	TArray<FString> Keys;
	Result->Values.GenerateKeyArray(Keys);
	// The wait's own members first; the start result's job_id is the wait's, its kind is added.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))), "job_id,job,finished,waited,status,kind");
	EXPECT_TRUE(Result->GetBoolField(TEXT("finished")));
	EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("status"))), "succeeded");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("kind"))), "server_test");
	EXPECT_EQ(Result->GetObjectField(TEXT("job"))->GetArrayField(TEXT("log")).Num(), 3);
	EXPECT_TRUE(Result->GetObjectField(TEXT("job"))->GetObjectField(TEXT("result"))->GetBoolField(TEXT("done")));
}

TEST_F(FMcpWaitTest, AJobThatFailsOrIsCancelledGivesIsError)
{
	struct FCase
	{
		const char* Name;
		std::string Tool;
		bool bCancel;
		std::string Status;
	};
	const std::vector<FCase> Cases = {
		{"run with wait, failed", "tesku_run", false, "failed"},
		{"run with wait, cancelled", "tesku_run", true, "cancelled"},
		{"tesku_wait, failed", "tesku_wait", false, "failed"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new gate for each case, since one that was already released would not hold the next
		// job back.
		CurrentGate() = std::make_shared<FJobGate>();
		CurrentGate()->FailMessage = TEXT("The service said no.");

		std::unique_ptr<FTestClient> Client;
		std::string JobId;
		if (Case.Tool == "tesku_run")
		{
			Client = SendHeld("tesku_run", "{\"command\":\"test_gated_job\",\"wait\":true}");
			// The call is held, so no reply has told the job's id yet and it is read from the
			// manager. This needs exactly one active job.
			const TArray<TSharedRef<FTeskuJob>> Active = FTeskuJobManager::Get().List(true);
			ASSERT_EQ(Active.Num(), 1);
			JobId = Utf8(Active[0]->Id);
		}
		else
		{
			JobId = StartGated();
			// Here the job runs before the wait begins; in the other branch one call does both.
			Client = SendHeld("tesku_wait", "{\"job_id\":\"" + JobId + "\",\"timeout\":20}");
		}
		if (Case.bCancel) { ASSERT_TRUE(FTeskuJobManager::Get().Cancel(FString(JobId)).HasValue()); }
		else { CurrentGate()->Release(EGateOutcome::Fail); }

		const TSharedPtr<FJsonObject> Tool = ToolResultOf(Answer(*Client));
		EXPECT_TRUE(IsError(Tool));
		// The wait itself worked: the structured content is a success envelope naming the outcome.
		EXPECT_TRUE(Structured(Tool)->GetBoolField(TEXT("ok")));
		const TSharedPtr<FJsonObject> Result = StructuredResult(Tool);
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("status"))), Case.Status);
		EXPECT_TRUE(Result->GetBoolField(TEXT("finished")));
		EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
		// The next case expects its own job to be the only active one, so this one must have left
		// the list first.
		EXPECT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().List(true).IsEmpty(); }, 5.0));
	}
}

TEST_F(FMcpWaitTest, WaitsThatNeedNotWaitAnswerAtOnce)
{
	// One job serves all the cases below and stays running, since the gate is released only after
	// them.
	const std::string Running = StartGated();
	ASSERT_FALSE(Running.empty());

	struct FCase
	{
		const char* Name;
		std::string Tool;
		std::string Arguments;
		bool bFinished;
	};
	// A negative time-out counts as 0 and is no error. tesku_wait takes it beside the job id,
	// while wait_job through tesku_run takes it inside params.
	const std::vector<FCase> Cases = {
		{"tesku_wait with timeout 0", "tesku_wait", "{\"job_id\":\"" + Running + "\",\"timeout\":0}", false},
		{"tesku_wait with a negative timeout", "tesku_wait", "{\"job_id\":\"" + Running + "\",\"timeout\":-5}", false},
		{"wait_job through tesku_run with timeout 0", "tesku_run", "{\"command\":\"wait_job\",\"params\":{\"job_id\":\"" + Running + "\",\"timeout\":0}}", false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TSharedPtr<FJsonObject> Tool = CallTool(Case.Tool, Case.Arguments);
		EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
		EXPECT_FALSE(IsError(Tool));
		const TSharedPtr<FJsonObject> Result = StructuredResult(Tool);
		ASSERT_TRUE(Result.IsValid());
		EXPECT_EQ(Result->GetBoolField(TEXT("finished")), Case.bFinished);
		// waited follows finished: it tells whether the end of the job was seen, not whether time
		// was spent. The finished job further down has it true although that call was not held.
		EXPECT_EQ(Result->GetBoolField(TEXT("waited")), Case.bFinished);
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("status"))), "running");
	}

	// In process there is no reply to hold: the present state at once.
	FString Ignored;
	TSharedPtr<FJsonObject> Request = ParseObject(ToolCallBody("tesku_wait", "{\"job_id\":\"" + Running + "\",\"timeout\":50}"));
	const TSharedPtr<FJsonObject> InProcess = FTeskuMcpServer::Get().HandleRpc(Request, FString(), Ignored);
	EXPECT_FALSE(StructuredResult(ToolResultOf(InProcess))->GetBoolField(TEXT("finished")));
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);

	CurrentGate()->Release(EGateOutcome::Succeed);
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FString(Running));
	// Releasing the gate only lets the job end. A wait is answered once the job is finalized, so
	// the test pumps until that flag is set; otherwise the next call could be held.
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Job->bFinalized.load(); }, 5.0));
	// The time-out of 50 s would allow a long hold, but a finalized job leaves nothing to wait
	// for.
	const TSharedPtr<FJsonObject> Finished = StructuredResult(CallTool("tesku_wait", "{\"job_id\":\"" + Running + "\",\"timeout\":50,\"cursor\":0}"));
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
	EXPECT_TRUE(Finished->GetBoolField(TEXT("finished")));
	EXPECT_TRUE(Finished->GetBoolField(TEXT("waited")));

	const TSharedPtr<FJsonObject> NoJob = CallTool("tesku_wait", "{\"job_id\":\"feedfacecafe\"}");
	EXPECT_EQ(Condensed(NoJob), "{\"content\":[{\"type\":\"text\",\"text\":\"No such job.\"}],\"isError\":true}");
	// Through tesku_run the command takes the same road as tesku_wait, in any case of letters. A
	// missing job_id counts as an unknown job and gives the same plain text, unlike get_job, which
	// answers invalid_params.
	const TSharedPtr<FJsonObject> NoJobRun = CallTool("tesku_run", "{\"command\":\"Wait_Job\",\"params\":{}}");
	EXPECT_EQ(Condensed(NoJobRun), Condensed(NoJob));
}

TEST_F(FMcpWaitTest, AWaitThatRunsOutAnswersTheCurrentStateWithoutAnError)
{
	CurrentGate()->LogLines = 4;
	const std::string Running = StartGated();
	std::unique_ptr<FTestClient> Client = SendHeld("tesku_wait", "{\"job_id\":\"" + Running + "\",\"timeout\":120,\"cursor\":2.6}");

	// Held at most 50 s, whatever was asked.
	UE::Testing::AdvanceMonotonicClock(49.0);
	// Gives the host turns in which it could answer too early: 49 s and the 0.3 s pumped stay
	// below 50.
	UE::Testing::PumpFor(0.3);
	Client->Pump();
	EXPECT_FALSE(Client->TakeResponse().has_value());
	// The clock now stands past 50 s, far below the 120 asked for, so a reply can only come from
	// the cap.
	UE::Testing::AdvanceMonotonicClock(1.5);

	const TSharedPtr<FJsonObject> Tool = ToolResultOf(Answer(*Client));
	EXPECT_FALSE(IsError(Tool));
	const TSharedPtr<FJsonObject> Result = StructuredResult(Tool);
	EXPECT_FALSE(Result->GetBoolField(TEXT("finished")));
	EXPECT_FALSE(Result->GetBoolField(TEXT("waited")));
	// The cursor 2.6 is rounded to 3: the lines from the fourth on.
	const TSharedPtr<FJsonObject> Snapshot = Result->GetObjectField(TEXT("job"));
	// Four lines less the three before the cursor leave one. Cutting 2.6 down to 2 would have left
	// two.
	ASSERT_EQ(Snapshot->GetArrayField(TEXT("log")).Num(), 1);
	EXPECT_EQ(Snapshot->GetIntegerField(TEXT("log_cursor")), 4);
}

TEST_F(FMcpWaitTest, BatchWaitWithoutABatchEngineIsAnErrorResultOnBothRoads)
{
	// This call comes over HTTP, where a wait could be held; the one below comes in process, where
	// it cannot. Both must end in a structured error.
	const TSharedPtr<FJsonObject> Held = CallTool("tesku_run", "{\"command\":\"batch_wait\",\"params\":{\"batch_id\":\"b1\",\"timeout\":0}}");
	EXPECT_TRUE(IsError(Held));
	EXPECT_EQ(Utf8(Structured(Held)->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "unknown_batch");

	FString Ignored;
	const TSharedPtr<FJsonObject> Request = ParseObject(ToolCallBody("tesku_run", "{\"command\":\"BATCH_WAIT\",\"params\":{}}"));
	const TSharedPtr<FJsonObject> InProcess = ToolResultOf(FTeskuMcpServer::Get().HandleRpc(Request, FString(), Ignored));
	EXPECT_TRUE(IsError(InProcess));
	// The batch id is missing here as well, so only the failure is checked and not its code.
	EXPECT_FALSE(Structured(InProcess)->GetBoolField(TEXT("ok")));
}

TEST_F(FMcpWaitTest, StoppingTheHostAnswersHeldCallsWithItsShutdownReply)
{
	const std::string Running = StartGated();
	std::unique_ptr<FTestClient> Client = SendHeld("tesku_wait", "{\"job_id\":\"" + Running + "\"}");
	// Stopping the MCP server first must leave the held call unanswered: the reply checked below
	// is the one the host gives when it stops.
	FTeskuMcpServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
	// Read without Answer, which expects status 200. The body is the host's own envelope and no
	// JSON-RPC reply, so it carries no id.
	const FTestResponse Response = AwaitReply(*Client);
	EXPECT_EQ(Response.Status, 503);
	EXPECT_EQ(Response.Body, "{\"ok\":false,\"error\":{\"code\":\"shutting_down\",\"message\":\"The Tesku server is stopping.\"}}");
}
