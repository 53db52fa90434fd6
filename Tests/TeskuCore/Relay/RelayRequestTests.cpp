// Relayed requests: refusals as the registry gives them, redaction for the remote caller, waits
// for jobs with their cap, the size limit of results, results posted once, and requests that
// are dropped.
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "Jobs/TeskuJobManager.h"
#include "KeptConnections.h"
#include "Relay/RelayTestSupport.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

using namespace RelayTest;

namespace
{
	/** A RunRequest on a thread of its own, so the test's game thread can finalise jobs meanwhile. */
	struct FPendingRun
	{
		std::thread Worker;
		std::atomic<bool> bDone{false};
		int32 Status = 0;
		TSharedPtr<FJsonObject> Reply;

		~FPendingRun()
		{
			if (Worker.joinable()) { Worker.join(); }
		}
	};

	std::unique_ptr<FPendingRun> RunAsync(const std::string& RequestJson)
	{
		std::unique_ptr<FPendingRun> Run = std::make_unique<FPendingRun>();
		const TSharedPtr<FJsonObject> Request = Parse(RequestJson);
		FPendingRun* Raw = Run.get();
		Raw->Worker = std::thread([Raw, Request]()
			{
				Raw->Reply = FTeskuRelayClient::Get().RunRequest(Request, Raw->Status);
				Raw->bDone.store(true);
			});
		return Run;
	}

	std::vector<std::string> KeysOf(const TSharedPtr<FJsonObject>& Object)
	{
		std::vector<std::string> Keys;
		for (const auto& Pair : Object->Values) { Keys.push_back(Utf8(Pair.Key)); }
		return Keys;
	}
}

TEST_F(FRelayTest, MalformedAndRefusedRequestsAreAnsweredAsTheRegistryAnswers)
{
	const struct
	{
		const char* Request;
		int32 Status;
		const char* Code;
		int32 Refused;
		int32 Handled;
	} Cases[] = {
		{R"({"id":"a"})", 400, "bad_request", 0, 0},
		{R"({"id":"a","command":""})", 400, "bad_request", 0, 0},
		{R"({"id":"a","command":5})", 400, "bad_request", 0, 0},
		{R"({"id":"a","command":"relay_connect"})", 403, "not_allowed_remotely", 1, 0},
		{R"({"id":"a","command":"no_such_command"})", 404, "unknown_command", 0, 1},
		{R"({"id":"a","command":"get_asset_info","params":{"file_path":"/etc/passwd"}})", 403, "not_allowed_remotely", 1, 0},
		{R"({"id":"a","command":"get_asset_info","params":{"name":"x","output_dir":"/tmp"}})", 403, "not_allowed_remotely", 1, 0},
		{R"({"id":"a","command":"asset_card","params":{"nested":{"url":"http://evil.example"}}})", 403, "not_allowed_remotely", 1, 0},
		{R"({"id":"a","command":"get_asset_info","params":{"name":7}})", 400, "invalid_params", 0, 1},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Request);
		const FTeskuRelayStatus Before = Client().GetStatus();
		int32 Status = 0;
		const TSharedPtr<FJsonObject> Reply = Client().RunRequest(Parse(Case.Request), Status);
		ASSERT_TRUE(Reply.IsValid());
		EXPECT_EQ(Status, Case.Status);
		EXPECT_FALSE(Reply->GetBoolField(TEXT("ok")));
		EXPECT_EQ(Utf8(Reply->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), Case.Code);
		EXPECT_EQ(Client().GetStatus().RefusedCount - Before.RefusedCount, Case.Refused);
		EXPECT_EQ(Client().GetStatus().HandledCount - Before.HandledCount, Case.Handled);
		if (Case.Status == 400 && std::string(Case.Code) == "bad_request")
		{
			EXPECT_EQ(Condensed(Reply), R"({"ok":false,"error":{"code":"bad_request","message":"'command' must be a string."}})");
		}
	}
	EXPECT_EQ(Gate->EchoCalls.load(), 0);

	int32 Status = 0;
	const TSharedPtr<FJsonObject> Null = Client().RunRequest(nullptr, Status);
	EXPECT_EQ(Status, 400);
	ASSERT_TRUE(Null.IsValid());
}

TEST_F(FRelayTest, PathKeysNeverReachTheAgentWhetherOrNotTheRequestWaited)
{
	Gate->Open(EGate::Succeed);
	int32 Status = 0;
	const TSharedPtr<FJsonObject> Plain = Client().RunRequest(Parse(R"({"command":"import_assets"})"), Status);
	EXPECT_EQ(Status, 200);
	EXPECT_EQ(KeysOf(Plain->GetObjectField(TEXT("result"))), (std::vector<std::string>{"job_id", "kind"}));

	const std::unique_ptr<FPendingRun> Waited = RunAsync(R"({"command":"import_assets","wait":true,"timeout":30})");
	ASSERT_TRUE(Until([&Waited]() { return Waited->bDone.load(); }));
	EXPECT_EQ(Waited->Status, 200);
	const std::string Text = Condensed(Waited->Reply);
	EXPECT_TRUE(Waited->Reply->GetBoolField(TEXT("ok"))) << Text;
	const TSharedPtr<FJsonObject> Result = Waited->Reply->GetObjectField(TEXT("result"));
	EXPECT_EQ(KeysOf(Result), (std::vector<std::string>{"job_id", "kind", "job", "waited"}));
	EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
	const TSharedPtr<FJsonObject> Job = Result->GetObjectField(TEXT("job"));
	EXPECT_EQ(Utf8(Job->GetStringField(TEXT("status"))), "succeeded");
	EXPECT_EQ(Utf8(Job->GetObjectField(TEXT("result"))->GetStringField(TEXT("asset_path"))), "/Game/Tesku/Crate");
	EXPECT_FALSE(Job->GetObjectField(TEXT("result"))->HasField(TEXT("output_dir")));
	EXPECT_EQ(Text.find("/home/"), std::string::npos) << Text;
	EXPECT_NE(Text.find("Working"), std::string::npos) << "the snapshot carries the job's log";

	// Asked to wait, but nothing to wait for: the command's reply as it is.
	const TSharedPtr<FJsonObject> NoJob = Client().RunRequest(Parse(R"({"command":"get_asset_info","wait":true})"), Status);
	EXPECT_EQ(Condensed(NoJob), R"({"ok":true,"result":{"echo":{},"asset_path":"/Game/Tesku/Chair","preview":"preview.png"}})");
}

TEST_F(FRelayTest, AJobThatEndsBadlyWhileWaitedForIsReportedWithItsSnapshot)
{
	const struct
	{
		bool bCancel;
		const TCHAR* FailMessage;
		const char* Code;
		const char* Message;
		const char* JobStatus;
	} Cases[] = {
		{false, TEXT("The mesh could not be made."), "job_failed", "The mesh could not be made.", "failed"},
		{true, TEXT(""), "job_cancelled", "Cancelled.", "cancelled"},
		// A message that is a path of this computer reaches the remote caller as its file name only.
		{false, TEXT("/home/artist/Tesku/out/crate.png"), "job_failed", "crate.png", "failed"},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Message);
		Gate->Open(EGate::Closed);
		Gate->LastJobId.Empty();
		Gate->FailMessage = Case.FailMessage;
		const std::unique_ptr<FPendingRun> Run = RunAsync(R"({"id":"j","command":"import_assets","wait":true,"timeout":30})");
		ASSERT_TRUE(Until([this]() { return !Gate->LastJobId.IsEmpty(); }));
		if (Case.bCancel) { ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Gate->LastJobId).HasValue()); }
		else { Gate->Open(EGate::Fail); }
		ASSERT_TRUE(Until([&Run]() { return Run->bDone.load(); }));

		EXPECT_EQ(Run->Status, 200);
		EXPECT_EQ(KeysOf(Run->Reply), (std::vector<std::string>{"ok", "error", "result"}));
		EXPECT_FALSE(Run->Reply->GetBoolField(TEXT("ok")));
		EXPECT_EQ(Condensed(Run->Reply->GetObjectField(TEXT("error"))), std::string("{\"code\":\"") + Case.Code + "\",\"message\":\"" + Case.Message + "\"}");
		const TSharedPtr<FJsonObject> Result = Run->Reply->GetObjectField(TEXT("result"));
		EXPECT_TRUE(Result->GetBoolField(TEXT("waited")));
		EXPECT_EQ(Utf8(Result->GetObjectField(TEXT("job"))->GetStringField(TEXT("status"))), Case.JobStatus);
		EXPECT_TRUE(Result->GetObjectField(TEXT("job"))->GetBoolField(TEXT("finalized")));
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("job_id"))), Utf8(Gate->LastJobId));
		EXPECT_EQ(Condensed(Run->Reply).find("/home/"), std::string::npos);
	}
}

TEST_F(FRelayTest, TheJobWaitIsCappedAtAnHourAndANegativeTimeoutDoesNotWait)
{
	const std::unique_ptr<FPendingRun> Capped = RunAsync(R"({"command":"import_assets","wait":true,"timeout":5000})");
	ASSERT_TRUE(Until([this]() { return !Gate->LastJobId.IsEmpty(); }));
	// Let the request reach its wait before the clock moves.
	UE::Testing::PumpFor(0.5);
	UE::Testing::AdvanceMonotonicClock(3590.0);
	UE::Testing::PumpFor(0.6);
	EXPECT_FALSE(Capped->bDone.load()) << "an hour has not passed yet";
	UE::Testing::AdvanceMonotonicClock(11.0);
	ASSERT_TRUE(Until([&Capped]() { return Capped->bDone.load(); }, 5.0));
	EXPECT_EQ(Capped->Status, 200);
	EXPECT_TRUE(Capped->Reply->GetBoolField(TEXT("ok")));
	const TSharedPtr<FJsonObject> Result = Capped->Reply->GetObjectField(TEXT("result"));
	EXPECT_FALSE(Result->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Result->GetObjectField(TEXT("job"))->GetStringField(TEXT("status"))), "running");

	// A negative time-out does not wait: the job still runs, so it was not waited for.
	int32 Status = 0;
	const TSharedPtr<FJsonObject> Quick = Client().RunRequest(Parse(R"({"command":"import_assets","wait":true,"timeout":-5})"), Status);
	EXPECT_EQ(Status, 200);
	EXPECT_FALSE(Quick->GetObjectField(TEXT("result"))->GetBoolField(TEXT("waited")));
	EXPECT_EQ(Utf8(Quick->GetObjectField(TEXT("result"))->GetObjectField(TEXT("job"))->GetStringField(TEXT("status"))), "running");
}

TEST_F(FRelayTest, RequestsWithoutAnIdAreDroppedAndMalformedOnesAreAnswered)
{
	StartConnected();
	Relay->Push(std::vector<std::string>{R"({"command":"get_asset_info"})", R"({"id":"","command":"get_asset_info"})", "7", R"("text")",
		R"({"id":"bad"})", R"({"id":"after","command":"get_asset_info"})"});
	ASSERT_TRUE(Until([this]() { return ResultFor("after").IsValid() && ResultFor("bad").IsValid(); }));
	UE::Testing::PumpFor(0.2);
	EXPECT_EQ(Relay->ResultCount(), 2u);
	EXPECT_EQ(Gate->EchoCalls.load(), 1);
	EXPECT_EQ(Condensed(ResultFor("bad")), R"({"id":"bad","status":400,"payload":{"ok":false,"error":{"code":"bad_request","message":"'command' must be a string."}}})");
}

TEST_F(FRelayTest, AResultWhoseAnswerIsLostIsPostedOnce)
{
	StartConnected();
	// Also where the lost post goes on the connection the first one kept, and the transport would
	// send it again.
	for (const bool bOnTheKeptConnection : {false, true})
	{
		SCOPED_TRACE(bOnTheKeptConnection ? "on the connection a post kept" : "on a connection of its own");
		const FRequestsOnKeptConnections Reuse(bOnTheKeptConnection);
		const std::string Round = bOnTheKeptConnection ? "-kept" : "-own";
		auto Answered = [&](const char* Id)
		{
			const std::string Name = Id + Round;
			Relay->Push("{\"id\":\"" + Name + "\",\"command\":\"get_asset_info\"}");
			return Until([this, Name]() { return ResultFor(Name).IsValid() && Client().InFlightCount() == 0; });
		};
		// A first result leaves its connection kept alive, where the next one would go.
		ASSERT_TRUE(Answered("first"));
		// The endpoint takes the next result and the connection closes before its answer.
		Service->Enqueue("POST", "/app/result", FFakeResponse::Dropped());
		ASSERT_TRUE(Answered("lost"));
		ASSERT_TRUE(Answered("next"));

		std::vector<FFakeRequest> Lost;
		for (const FFakeRequest& Result : Relay->Results())
		{
			if (Result.Body.rfind("{\"id\":\"lost" + Round + "\"", 0) == 0) { Lost.push_back(Result); }
		}
		ASSERT_EQ(Lost.size(), 1u) << "there is no retry";
		EXPECT_EQ(CameOnAKeptConnection(*Service, Lost[0]), bOnTheKeptConnection);
		EXPECT_EQ(State(), ETeskuRelayState::Connected);
	}
	EXPECT_EQ(Relay->ResultCount(), 6u);
}

TEST_F(FRelayTest, AResultOverTheSizeLimitIsAnsweredTooLargeWhileOneAtTheLimitGoesThrough)
{
	StartConnected();
	const std::string Empty = R"({"id":"big1","status":200,"payload":{"ok":true,"result":{"blob":""}}})";
	const int32 Fill = FTeskuRelayClient::MaxResultBytes - (int32)Empty.size();
	Relay->Push(std::vector<std::string>{
		"{\"id\":\"big1\",\"command\":\"asset_card\",\"params\":{\"size\":" + std::to_string(Fill) + "}}",
		"{\"id\":\"big2\",\"command\":\"asset_card\",\"params\":{\"size\":" + std::to_string(Fill + 1) + "}}",
	});
	ASSERT_TRUE(Until([this]() { return Relay->ResultCount() == 2; }, 30.0));

	bool bSawAtLimit = false;
	bool bSawTooLarge = false;
	for (const FFakeRequest& Result : Relay->Results())
	{
		if (Result.Body.rfind("{\"id\":\"big1\"", 0) == 0)
		{
			bSawAtLimit = true;
			EXPECT_EQ(Result.Body.size(), (size_t)FTeskuRelayClient::MaxResultBytes);
			EXPECT_EQ(Result.Body, R"({"id":"big1","status":200,"payload":{"ok":true,"result":{"blob":")" + std::string((size_t)Fill, 'x') + "\"}}}");
		}
		else
		{
			bSawTooLarge = true;
			EXPECT_EQ(Result.Body, R"({"id":"big2","status":413,"payload":{"ok":false,"error":{"code":"too_large","message":"The result was too large to send back."}}})");
		}
	}
	EXPECT_TRUE(bSawAtLimit);
	EXPECT_TRUE(bSawTooLarge);
}

TEST_F(FRelayTest, AStopEndsAJobWaitAtOnceAndPostsNoResult)
{
	StartConnected();
	Relay->Push(R"({"id":"w","command":"import_assets","wait":true})");
	ASSERT_TRUE(Until([this]() { return !Gate->LastJobId.IsEmpty() && Client().InFlightCount() == 1; }));
	UE::Testing::PumpFor(0.3);

	const auto Began = std::chrono::steady_clock::now();
	Client().Stop();
	const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
	EXPECT_EQ(Client().InFlightCount(), 0);
	EXPECT_LT(Took, FTeskuRelayClient::StopWaitSeconds) << "the wait ended by itself, not at the stop's bound";
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Relay->ResultCount(), 0u);
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Gate->LastJobId);
	ASSERT_TRUE(Job.IsValid());
	EXPECT_FALSE(Job->IsTerminal()) << "the job itself keeps running";
}
