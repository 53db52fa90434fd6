// Replies a handler hands over later: from a ticker, from another thread, after the client left,
// twice, or not at all; and handlers that tick the engine loop again.
#include "Support/HttpServerTestFixture.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"

namespace
{
	/** Holds the completion of every request to /wait; /ping answers at once. */
	class FDeferredReplyTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/wait"), EHttpServerRequestVerbs::VERB_GET, Handler([this](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
			{
				// Keeping the callback and returning true leaves the request open until a test
				// calls the entry. Held[0] belongs to the first request to /wait, Held[1] to the
				// second.
				Held.Add(OnComplete);
				return true;
			}));
			Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("pong")));
		}

		// Count is a running total, as entries are never taken out: a test's second request waits
		// for 2, not 1. Callers assert on the result because they index Held next.
		bool AwaitHeld(int32 Count)
		{
			return UE::Testing::PumpUntil([&]() { return Held.Num() >= Count; }, 5.0);
		}

		TArray<FHttpResultCallback> Held;
	};
}

TEST_F(FDeferredReplyTest, AHeldReplyDoesNotDelayAnotherConnection)
{
	FTestClient Waiting(Port);
	Waiting.Send(MakeRequest("GET", "/wait"));
	ASSERT_TRUE(AwaitHeld(1));

	FTestClient Other(Port);
	for (int Index = 0; Index < 3; ++Index) { EXPECT_EQ(RoundTrip(Other, MakeRequest("GET", "/ping")).Body, "pong"); }
	// Reads whatever has reached this client, so that the empty check below means something.
	Waiting.Pump();
	EXPECT_EQ(Waiting.Received(), "");

	// Completed from a ticker, as a deferred reply would be.
	FTSTicker::GetCoreTicker().AddTicker(TEXT("CompleteHeld"), 0.0f, [this](float)
	{
		Held[0](FHttpServerResponse::Create(TEXT("done"), TEXT("text/plain")));
		// Returning false removes the ticker, so the reply is completed once.
		return false;
	});
	const FTestResponse Response = Await(Waiting);
	EXPECT_EQ(Response.Status, 200);
	EXPECT_EQ(Response.Body, "done");
	// And the connection goes on.
	EXPECT_EQ(RoundTrip(Waiting, MakeRequest("GET", "/ping")).Body, "pong");
}

TEST_F(FDeferredReplyTest, AReplyFromAnotherThreadIsWrittenOnTheGameThread)
{
	FTestClient Client(Port);
	Client.Send(MakeRequest("GET", "/wait"));
	ASSERT_TRUE(AwaitHeld(1));

	// Copied here so that the other thread works on its own callback and does not touch the Held
	// array.
	const FHttpResultCallback OnComplete = Held[0];
	TFuture<void> Done = Async(EAsyncExecution::Thread, [OnComplete]()
	{
		EXPECT_FALSE(IsInGameThread());
		OnComplete(FHttpServerResponse::Create(TEXT("from a thread"), TEXT("text/plain")));
	});
	EXPECT_EQ(Await(Client).Body, "from a thread");
	// The reply can reach the client before the thread's lambda has returned, so the test waits
	// for it to finish.
	Done.Wait();
}

TEST_F(FDeferredReplyTest, OnlyTheFirstReplyOfARequestIsSentAndANullReplyBecomes500)
{
	FTestClient Client(Port);
	Client.Send(MakeRequest("GET", "/wait"));
	ASSERT_TRUE(AwaitHeld(1));
	Held[0](FHttpServerResponse::Create(TEXT("first"), TEXT("text/plain")));
	Held[0](FHttpServerResponse::Create(TEXT("second"), TEXT("text/plain")));
	EXPECT_EQ(Await(Client).Body, "first");

	// The old callback must not answer the connection's next request either.
	Client.Send(MakeRequest("GET", "/wait"));
	ASSERT_TRUE(AwaitHeld(2));
	// This callback belongs to the answered first request, but its connection now has a second one
	// waiting. A reply matched by connection alone would be sent as the answer to that one.
	Held[0](FHttpServerResponse::Create(TEXT("stale"), TEXT("text/plain")));
	// A reply that must not come cannot be awaited, so the loop runs for a short while before the
	// check.
	UE::Testing::PumpFor(0.05);
	Client.Pump();
	EXPECT_EQ(Client.Received(), "");

	// An empty pointer still finishes the request: the client gets a 500 and is not left waiting.
	Held[1](TUniquePtr<FHttpServerResponse>());
	const FTestResponse Response = Await(Client);
	EXPECT_EQ(Response.Status, 500);
	EXPECT_NE(Response.Body.find("no_response"), std::string::npos);
}

TEST_F(FDeferredReplyTest, AClientThatLeavesBeforeItsReplyIsForgottenAndTheLateReplyDropped)
{
	{
		// The inner scope destroys the client, and its socket with it, while the request is still
		// held.
		FTestClient Leaving(Port);
		Leaving.Send(MakeRequest("GET", "/wait"));
		ASSERT_TRUE(AwaitHeld(1));
		EXPECT_EQ(UE::Testing::NumHttpConnections(Port), 1);
	}
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return UE::Testing::NumHttpConnections(Port) == 0; }, 30.0));

	// The callback outlives its connection; calling it now must have no effect, and the ping below
	// shows that the port still serves.
	Held[0](FHttpServerResponse::Create(TEXT("too late"), TEXT("text/plain")));
	UE::Testing::PumpFor(0.05);

	FTestClient Next(Port);
	EXPECT_EQ(RoundTrip(Next, MakeRequest("GET", "/ping")).Body, "pong");
}

TEST_F(FHttpServerTest, AHandlerThatTicksTheEngineLoopAgainIsServedWithoutHarm)
{
	int32 Nested = 0;
	Bind(TEXT("/nest"), EHttpServerRequestVerbs::VERB_GET, Handler([&Nested](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		// A command that waits on the game thread pumps the loop while it waits.
		for (int Index = 0; Index < 3; ++Index)
		{
			// The handler itself runs inside a pass of the loop, so this enters the server again
			// while /nest is still unanswered. The ping on the second connection may be served in
			// here or afterwards; both are fine.
			UE::Testing::PumpOnce();
			FTSTicker::GetCoreTicker().Tick(0.01f);
		}
		++Nested;
		OnComplete(FHttpServerResponse::Create(TEXT("nested"), TEXT("text/plain")));
		return true;
	}));
	Bind(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, Answer(TEXT("pong")));

	FTestClient First(Port);
	FTestClient Second(Port);
	First.Send(MakeRequest("GET", "/nest"));
	Second.Send(MakeRequest("GET", "/ping"));
	EXPECT_EQ(Await(First).Body, "nested");
	EXPECT_EQ(Await(Second).Body, "pong");
	EXPECT_EQ(RoundTrip(First, MakeRequest("GET", "/nest")).Body, "nested");
	// Two requests, two runs: the inner passes must not pick up the request being handled a second
	// time, which would make the handler call itself again and again.
	EXPECT_EQ(Nested, 2);
}
