// Binding ports, stopping listeners with replies in flight, and binding again.
#include "Support/HttpServerTestFixture.h"

#include "Async/Async.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Testing/LogCapture.h"
#include "Testing/ThreadTesting.h"

namespace
{
	FHttpServerModule& Module()
	{
		return FHttpServerModule::Get();
	}
}

TEST(HttpServerListener, ATakenPortIsReportedSoTheCallerCanTryAnother)
{
	const uint16_t Port = FindFreePort();
	FPortHolder Holder(Port);
	ASSERT_TRUE(Holder.IsHolding());

	FLogCapture Log;
	EXPECT_FALSE(Module().GetHttpRouter(Port, true).IsValid());

	// Without failing at once, binding waits for the start, which reports the failure.
	TSharedPtr<IHttpRouter> Deferred = Module().GetHttpRouter(Port, false);
	ASSERT_TRUE(Deferred.IsValid());
	EXPECT_TRUE(Module().HasPendingListeners());
	Module().StartAllListeners();
	EXPECT_GE(Log.Count(ELogVerbosity::Error), 1);
	EXPECT_TRUE(Module().HasPendingListeners());
	EXPECT_FALSE(Module().GetHttpRouter(Port, true).IsValid());

	Deferred.Reset();
	Module().StopAllListeners();
	EXPECT_FALSE(Module().HasPendingListeners());

	const uint16_t Next = FindFreePort();
	TSharedPtr<IHttpRouter> Moved = Module().GetHttpRouter(Next, true);
	EXPECT_TRUE(Moved.IsValid());
	Moved.Reset();
	Module().StopAllListeners();
}

TEST(HttpServerListener, PortsOutsideTheValidRangeAreNeverBound)
{
	for (const uint32 Port : {0u, 65536u, 70000u, 0xFFFFFFFFu})
	{
		EXPECT_FALSE(Module().GetHttpRouter(Port, true).IsValid()) << Port;
		EXPECT_FALSE(Module().GetHttpRouter(Port, false).IsValid()) << Port;
	}
	EXPECT_FALSE(Module().HasPendingListeners());
}

TEST(HttpServerListener, APortCanBeBoundAgainRightAfterAStop)
{
	const uint16_t Port = FindFreePort();
	for (int Round = 0; Round < 3; ++Round)
	{
		SCOPED_TRACE(Round);
		TSharedPtr<IHttpRouter> Router = Module().GetHttpRouter(Port, true);
		ASSERT_TRUE(Router.IsValid());
		Router->BindRoute(FHttpPath(TEXT("/round")), EHttpServerRequestVerbs::VERB_GET, Answer(FString::Printf(TEXT("round %d"), Round)));
		Module().StartAllListeners();
		EXPECT_FALSE(Module().HasPendingListeners());

		// The server closes these connections itself, which leaves its side in TIME_WAIT.
		FTestClient Client(Port);
		EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/round")).Body, "round " + std::to_string(Round));

		Router.Reset();
		Module().StopAllListeners();
		EXPECT_TRUE(AwaitClosed(Client));
		EXPECT_FALSE(FTestClient(Port).IsConnected());
	}
}

TEST(HttpServerListener, ARouterHeldAcrossAStopKeepsItsRoutesForTheNextStart)
{
	const uint16_t Port = FindFreePort();
	TSharedPtr<IHttpRouter> Router = Module().GetHttpRouter(Port, true);
	ASSERT_TRUE(Router.IsValid());
	Router->BindRoute(FHttpPath(TEXT("/kept")), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("kept")));
	Module().StartAllListeners();
	Module().StopAllListeners();
	EXPECT_TRUE(Module().HasPendingListeners());
	EXPECT_EQ(Module().GetHttpRouter(Port, false), Router);

	Module().StartAllListeners();
	FTestClient Client(Port);
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/kept")).Body, "kept");

	// Once nobody holds it, the port is forgotten at the stop and a new router starts empty.
	Router.Reset();
	Module().StopAllListeners();
	TSharedPtr<IHttpRouter> Fresh = Module().GetHttpRouter(Port, true);
	ASSERT_TRUE(Fresh.IsValid());
	Module().StartAllListeners();
	FTestClient Again(Port);
	EXPECT_EQ(RoundTrip(Again, MakeRequest("GET", "/kept")).Status, 404);
	Fresh.Reset();
	Module().StopAllListeners();
}

namespace
{
	class FStopTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/wait"), EHttpServerRequestVerbs::VERB_GET, Handler([this](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
			{
				Held.Add(OnComplete);
				return true;
			}));
			Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("pong")));
		}

		TArray<FHttpResultCallback> Held;
	};
}

TEST_F(FStopTest, RepliesHandedOverBeforeAStopAreWrittenBeforeTheSocketsClose)
{
	std::vector<std::unique_ptr<FTestClient>> Waiting;
	for (int Index = 0; Index < 3; ++Index)
	{
		Waiting.push_back(std::make_unique<FTestClient>(Port));
		Waiting.back()->Send(MakeRequest("GET", "/wait"));
	}
	FTestClient Idle(Port);
	EXPECT_EQ(RoundTrip(Idle, MakeRequest("GET", "/ping")).Body, "pong");
	FTestClient Unanswered(Port);
	Unanswered.Send(MakeRequest("GET", "/wait"));
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Held.Num() == 4; }, 30.0));

	// The first reply is larger than the socket buffers, so the stop has to keep writing it while
	// its client reads (on a thread of its own: the stop does not return to this loop).
	const std::string Large(8 * 1024 * 1024, 'L');
	FTestClient& LargeClient = *Waiting[0];
	TFuture<FTestResponse> LargeRead = Async(EAsyncExecution::Thread, [&LargeClient]()
	{
		const double Deadline = FPlatformTime::Seconds() + 20.0;
		while (FPlatformTime::Seconds() < Deadline)
		{
			LargeClient.Pump();
			if (std::optional<FTestResponse> Response = LargeClient.TakeResponse()) { return *Response; }
			if (LargeClient.PeerClosed()) { break; }
			FPlatformProcess::Sleep(0.001f);
		}
		return FTestResponse();
	});

	for (int Index = 0; Index < 3; ++Index)
	{
		TUniquePtr<FHttpServerResponse> Reply = FHttpServerResponse::Create(Index == 0 ? FString(Large) : FString::Printf(TEXT("stopping %d"), Index), TEXT("text/plain"));
		Reply->Code = EHttpServerResponseCodes::ServiceUnavail;
		Held[Index](MoveTemp(Reply));
	}
	Router.Reset();
	FHttpServerModule::Get().StopAllListeners();
	EXPECT_EQ(UE::Testing::NumHttpConnections(Port), 0);

	const FTestResponse LargeResponse = LargeRead.Get();
	// An ended Async thread is joined only at the next start or join; nothing starts one after
	// this test, so it is joined here rather than left to the end of the process.
	EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
	EXPECT_EQ(LargeResponse.Status, 503);
	EXPECT_TRUE(LargeResponse.Body == Large) << LargeResponse.Body.size();
	for (int Index = 1; Index < 3; ++Index)
	{
		SCOPED_TRACE(Index);
		const FTestResponse Response = Await(*Waiting[Index]);
		EXPECT_EQ(Response.Status, 503);
		EXPECT_EQ(Response.Body, "stopping " + std::to_string(Index));
		EXPECT_TRUE(AwaitClosed(*Waiting[Index]));
	}
	EXPECT_TRUE(AwaitClosed(Idle));
	EXPECT_TRUE(AwaitClosed(Unanswered));
	EXPECT_EQ(Unanswered.Received(), "");

	// Completing after the stop is dropped without harm.
	Held[3](FHttpServerResponse::Create(TEXT("late"), TEXT("text/plain")));
	UE::Testing::PumpFor(0.05);
	EXPECT_FALSE(FTestClient(Port).IsConnected());
}

TEST_F(FStopTest, AHandlerMayStopTheListenersItRunsUnder)
{
	Bind(TEXT("/stop"), EHttpServerRequestVerbs::VERB_POST, Handler([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		OnComplete(FHttpServerResponse::Create(TEXT("bye"), TEXT("text/plain")));
		FHttpServerModule::Get().StopAllListeners();
		return true;
	}));
	FTestClient Client(Port);
	const FTestResponse Response = RoundTrip(Client, MakeRequest("POST", "/stop"));
	EXPECT_EQ(Response.Body, "bye");
	EXPECT_TRUE(AwaitClosed(Client));
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return UE::Testing::NumHttpConnections(Port) == 0; }, 30.0));
	EXPECT_FALSE(FTestClient(Port).IsConnected());
}
