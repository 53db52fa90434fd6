// Where and when the HTTP module calls back: delivery policies, body streams, progress,
// time-outs, cancellation and shut-down.
#include "CoreMinimal.h"

#include <chrono>
#include <memory>
#include <gtest/gtest.h>
#include "FakeService.h"
#include "HttpManager.h"
#include "HttpTestHelpers.h"
#include "Misc/EngineLoop.h"
#include "Modules/ModuleManager.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpTesting.h"

namespace
{
	// Each test gets a fake server of its own, so routes and request counts start empty. When
	// Start gives port 0, the fatal assertion in SetUp keeps the test body from running.
	class HttpDelivery : public testing::Test
	{
	protected:
		void SetUp() override { ASSERT_NE(Service.Start(), 0); }
		FString Url(const std::string& Path) const { return FString(Service.Url(Path)); }

		FFakeService Service;
	};
}

TEST_F(HttpDelivery, GameThreadPolicyDeliversFromTheEngineLoop)
{
	Service.Route("GET", "/g", FFakeResponse::Text(200, "body").WithHeader("X-A", "1"));
	FRecordedRequest Call(EHttpRequestDelegateThreadPolicy::CompleteOnGameThread);
	Call.Request->SetURL(Url("/g"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	// Without a tick nothing is delivered, however long the answer has been there.
	ASSERT_TRUE(Service.WaitForRequests(1, 5.0));
	// Done is waited on directly, without running the engine loop, so these 300 ms must pass with
	// no completion. Call.Wait below is what lets the loop deliver it.
	EXPECT_FALSE(Call.Done->Wait(300));
	ASSERT_TRUE(Call.Wait());
	EXPECT_TRUE(Call.bCompletedOnGameThread);
	EXPECT_TRUE(Call.bConnected);
	EXPECT_EQ(ContentOf(Call.Response), "body");
	const std::vector<std::string> Events = Call.EventsCopy();
	// At least the status, one header and the completion. Only the first and last places are
	// fixed; X-A is searched for because other headers may stand around it.
	ASSERT_GE(Events.size(), 3u);
	EXPECT_EQ(Events.front(), "status 200");
	EXPECT_EQ(Events.back(), "complete");
	EXPECT_NE(std::find(Events.begin(), Events.end(), "header X-A: 1"), Events.end());
	EXPECT_EQ(Call.LastReceived, 4u);
	// Once completed, the request is no longer one the manager knows as running.
	EXPECT_FALSE(FHttpModule::Get().GetHttpManager().IsValidRequest(&Call.Request.Get()));
}

TEST_F(HttpDelivery, StreamsTheBodyIntoAnArchiveAfterItsStatus)
{
	const std::string Body(300000, 'z');
	// 300000 bytes make four chunks of 65536 and a last one of 37856, so the stream is written in
	// more than one piece.
	Service.Route("GET", "/big", FFakeResponse::Bytes(Body).InChunks(65536, 0.0));
	auto Archive = MakeShared<FRecordingArchive>();
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/big"));
	ASSERT_TRUE(Call.Request->SetResponseBodyReceiveStream(Archive));
	// The status must be known before the first byte reaches the stream.
	Call.Request->OnStatusCodeReceived().BindLambda([&Call, Archive](FHttpRequestPtr, int32 Code)
		{
			// This runs on the HTTP thread under the default policy, while the test's thread may
			// look at Events, hence the lock.
			std::lock_guard<std::mutex> Guard(Call.Mutex);
			Call.Events.push_back("status " + std::to_string(Code) + " after " + std::to_string(Archive->Contents().size()));
		});
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	EXPECT_TRUE(Call.bConnected);
	EXPECT_EQ(Archive->Contents(), Body);
	// The bytes went to the archive and are not kept a second time in the response. The content
	// length is still reported, so a caller must not take it for the size of GetContent.
	EXPECT_EQ(Call.Response->GetContent().Num(), 0);
	EXPECT_EQ(Call.Response->GetContentLength(), Body.size());
	EXPECT_EQ(Call.EventsCopy().front(), "status 200 after 0");
	EXPECT_EQ(Call.LastReceived, Body.size());
	EXPECT_GE(Call.ProgressCalls, 1);
	EXPECT_FALSE(Call.bProgressAfterCompletion);
}

TEST_F(HttpDelivery, AFailingStreamEndsTheRequest)
{
	Service.Route("GET", "/big", FFakeResponse::Bytes(std::string(200000, 'q')).InChunks(16384, 0.001));
	auto Archive = MakeShared<FRecordingArchive>(1000);
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/big"));
	Call.Request->SetResponseBodyReceiveStream(Archive);
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	EXPECT_FALSE(Call.bConnected);
	// The transfer itself was sound and no time ran out, so the reason is neither ConnectionError
	// nor TimedOut.
	EXPECT_EQ(Call.Request->GetFailureReason(), EHttpFailureReason::Other);
	// How much gets through before the failure depends on how the body is cut up on its way, so
	// the check asks only that the whole body did not arrive.
	EXPECT_LT(Archive->Contents().size(), 200000u);
}

TEST_F(HttpDelivery, ReportsUploadAndDownloadProgress)
{
	Service.Route("POST", "/up", FFakeResponse::Text(200, std::string(5000, 'd')).InChunks(1000, 0.005));
	FRecordedRequest Call;
	Call.Request->SetVerb(TEXT("POST"));
	Call.Request->SetURL(Url("/up"));
	TArray<uint8> Payload;
	Payload.SetNum(20000);
	Call.Request->SetContent(MoveTemp(Payload));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	EXPECT_EQ(Call.LastReceived, 5000u);
	EXPECT_EQ(Call.LastSent, 20000u);
	// The number of progress calls depends on how the transport splits the data, so it has only a
	// lower bound. The last totals, 20000 sent and 5000 received, must be exact.
	EXPECT_GE(Call.ProgressCalls, 2);
}

TEST_F(HttpDelivery, TimeOutsEndStalledRequests)
{
	Service.Route("GET", "/stall", FFakeResponse::Stalled());
	FRecordedRequest Total;
	Total.Request->SetURL(Url("/stall"));
	// Limits the transfer as a whole, while the activity time-out further down limits the time in
	// which nothing moves. Both end as TimedOut, so the reason does not tell a caller which of
	// them ran out.
	Total.Request->SetTimeout(0.3f);
	ASSERT_TRUE(Total.Request->ProcessRequest());
	ASSERT_TRUE(Total.Wait());
	EXPECT_FALSE(Total.bConnected);
	EXPECT_EQ(Total.Request->GetFailureReason(), EHttpFailureReason::TimedOut);

	FRecordedRequest Idle;
	Idle.Request->SetURL(Url("/stall"));
	Idle.Request->SetActivityTimeout(1.0f);
	ASSERT_TRUE(Idle.Request->ProcessRequest());
	ASSERT_TRUE(Idle.Wait());
	EXPECT_EQ(Idle.Request->GetFailureReason(), EHttpFailureReason::TimedOut);
	Service.ReleaseStalled();
}

TEST_F(HttpDelivery, ATimeOutCountsFromTheTransferNotFromTheWaitForAConnection)
{
	// Every connection to the server is taken by a stalled request that gives up after a second;
	// the next request waits for one of them, and its own shorter time-out starts only then.
	Service.Route("GET", "/stall", FFakeResponse::Stalled());
	Service.Route("GET", "/quick", FFakeResponse::Text(200, "quick"));
	// Read from the module, so that the holders fill every connection whatever the limit is set
	// to.
	const int32 Slots = FHttpModule::Get().GetHttpMaxConnectionsPerServer();
	// A recorded request holds a mutex and an atomic and cannot be moved, so the vector keeps
	// pointers and can still grow.
	std::vector<std::unique_ptr<FRecordedRequest>> Holders;
	for (int32 Index = 0; Index < Slots; ++Index)
	{
		Holders.push_back(std::make_unique<FRecordedRequest>());
		Holders.back()->Request->SetURL(Url("/stall"));
		Holders.back()->Request->SetTimeout(1.0f);
		ASSERT_TRUE(Holders.back()->Request->ProcessRequest());
	}
	// All holders must have reached the server before the next request is made. Otherwise that one
	// could find a free connection and would not have to wait at all.
	ASSERT_TRUE(Service.WaitForRequests((size_t)Slots, 10.0));
	FRecordedRequest Queued;
	Queued.Request->SetURL(Url("/quick"));
	// Counted from ProcessRequest, this would run out at 0.5 s, while the first holder frees its
	// connection only after about 1 s. Success therefore shows that the clock started later.
	Queued.Request->SetTimeout(0.5f);
	ASSERT_TRUE(Queued.Request->ProcessRequest());
	ASSERT_TRUE(Queued.Wait());
	EXPECT_EQ(Queued.Request->GetStatus(), EHttpRequestStatus::Succeeded) << Utf8(FString(LexToString(Queued.Request->GetFailureReason())));
	ASSERT_TRUE(Queued.Response.IsValid());
	EXPECT_EQ(ContentOf(Queued.Response), "quick");
	for (const std::unique_ptr<FRecordedRequest>& Holder : Holders)
	{
		ASSERT_TRUE(Holder->Wait());
		EXPECT_EQ(Holder->Request->GetFailureReason(), EHttpFailureReason::TimedOut);
	}
	Service.ReleaseStalled();
}

TEST_F(HttpDelivery, CancellingStillCompletes)
{
	Service.Route("GET", "/stall", FFakeResponse::Stalled());
	FRecordedRequest Running;
	Running.Request->SetURL(Url("/stall"));
	ASSERT_TRUE(Running.Request->ProcessRequest());
	// The cancellation has to hit a transfer the server already holds, not one still on its way.
	ASSERT_TRUE(Service.WaitForRequests(1, 5.0));
	Running.Request->CancelRequest();
	ASSERT_TRUE(Running.Wait());
	EXPECT_FALSE(Running.bConnected);
	EXPECT_EQ(Running.Request->GetStatus(), EHttpRequestStatus::Failed);
	EXPECT_EQ(Running.Request->GetFailureReason(), EHttpFailureReason::Cancelled);
	// The connection is let go, so the server's answer ends too.
	EXPECT_TRUE(UE::Testing::PumpUntil([this]() { return Service.InFlight() == 0; }, 5.0));

	FRecordedRequest NeverStarted;
	NeverStarted.Request->SetURL(Url("/stall"));
	// Cancelling before the start also completes the request, and uses it up: ProcessRequest
	// refuses it afterwards.
	NeverStarted.Request->CancelRequest();
	ASSERT_TRUE(NeverStarted.Wait());
	EXPECT_EQ(NeverStarted.Request->GetFailureReason(), EHttpFailureReason::Cancelled);
	EXPECT_FALSE(NeverStarted.Request->ProcessRequest());

	Service.Route("GET", "/fast", FFakeResponse::Text(200, "ok"));
	FRecordedRequest Finished;
	Finished.Request->SetURL(Url("/fast"));
	ASSERT_TRUE(Finished.Request->ProcessRequest());
	ASSERT_TRUE(Finished.Wait());
	Finished.Request->CancelRequest();
	// Gives a wrong second completion time to show up before the count is read. A cancellation
	// after the end must leave both the count and the Succeeded status alone.
	UE::Testing::PumpFor(0.05);
	EXPECT_EQ(Finished.Completions.load(), 1);
	EXPECT_EQ(Finished.Request->GetStatus(), EHttpRequestStatus::Succeeded);
	// Both were waited for, so each has completed at least once; a sum of 2 means neither did so
	// twice. Checked this late, it also catches a repeat that came after their own checks.
	EXPECT_EQ(Running.Completions.load() + NeverStarted.Completions.load(), 2);
	EXPECT_TRUE(UE::Testing::PumpUntil([]() { return UE::Testing::NumActiveHttpRequests() == 0; }, 5.0));
}

TEST_F(HttpDelivery, ManyRequestsRunAtOnceOnTheOneThread)
{
	std::mutex Mutex;
	std::condition_variable Arrived;
	int Waiting = 0;
	Service.Route("GET", "/together", [&](const FFakeRequest&)
		{
			std::unique_lock<std::mutex> Guard(Mutex);
			++Waiting;
			Arrived.notify_all();
			// Each answer is held back until all six requests are in. Run one after another, the
			// first would sit here for the full 5 s and MaxConcurrent would stay below 6. The wait
			// gives up the lock meanwhile, so the other handlers can count themselves. The
			// module's limit of connections per server must be at least six for this to pass.
			Arrived.wait_for(Guard, std::chrono::seconds(5), [&]() { return Waiting >= 6; });
			return FFakeResponse::Text(200, "ok");
		});
	std::vector<std::unique_ptr<FRecordedRequest>> Calls;
	for (int Index = 0; Index < 6; ++Index)
	{
		Calls.push_back(std::make_unique<FRecordedRequest>());
		Calls.back()->Request->SetURL(Url("/together"));
		ASSERT_TRUE(Calls.back()->Request->ProcessRequest());
	}
	for (const auto& Call : Calls)
	{
		ASSERT_TRUE(Call->Wait());
		EXPECT_TRUE(Call->bConnected);
	}
	EXPECT_EQ(Service.MaxConcurrent(), 6);
}

TEST_F(HttpDelivery, UnloadingTheModuleCancelsWhatRunsAndLoadingAgainWorks)
{
	Service.Route("GET", "/stall", FFakeResponse::Stalled());
	FRecordedRequest Http;
	Http.Request->SetURL(Url("/stall"));
	ASSERT_TRUE(Http.Request->ProcessRequest());
	FRecordedRequest Game(EHttpRequestDelegateThreadPolicy::CompleteOnGameThread);
	Game.Request->SetURL(Url("/stall"));
	ASSERT_TRUE(Game.Request->ProcessRequest());
	ASSERT_TRUE(Service.WaitForRequests(2, 5.0));

	// Nothing pumps the engine loop between this call and the checks, so both completions, the
	// game-thread one included, must be delivered before UnloadModule returns.
	ASSERT_TRUE(FModuleManager::Get().UnloadModule(TEXT("HTTP")));
	EXPECT_EQ(Http.Completions.load(), 1);
	EXPECT_EQ(Game.Completions.load(), 1);
	EXPECT_EQ(Http.Request->GetFailureReason(), EHttpFailureReason::Cancelled);
	EXPECT_EQ(Game.Request->GetFailureReason(), EHttpFailureReason::Cancelled);
	EXPECT_FALSE(FHttpModule::IsAvailable());

	Service.Route("GET", "/fast", FFakeResponse::Text(200, "again"));
	// No line here loads the module again; making and starting a new request has to bring it back.
	FRecordedRequest After;
	After.Request->SetURL(Url("/fast"));
	ASSERT_TRUE(After.Request->ProcessRequest());
	ASSERT_TRUE(After.Wait());
	EXPECT_EQ(ContentOf(After.Response), "again");
}

TEST_F(HttpDelivery, AGameThreadCompletionEndsTheEngineLoopsWait)
{
	Service.Route("GET", "/w", FFakeResponse::Text(200, "woken"));
	FRecordedRequest Call(EHttpRequestDelegateThreadPolicy::CompleteOnGameThread);
	Call.Request->SetURL(Url("/w"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
	// The finished transfer, not the minute, ends a wait (the bound is generous: any wake passes).
	for (int32 Waits = 0; Waits < 100 && Call.Completions.load() == 0; ++Waits)
	{
		FEngineLoop::WaitForWork(60.0);
		UE::Testing::PumpOnce();
	}
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(), 30.0);
	EXPECT_EQ(Call.Completions.load(), 1);
	EXPECT_EQ(ContentOf(Call.Response), "woken");
}
