// The relay's state machine against the fake endpoint: expired and refused channels, take-overs,
// the back-off sequence and its reset, what is logged and broadcast, and stopping.
#include <chrono>
#include <gtest/gtest.h>

#include "Relay/RelayTestSupport.h"
#include "Server/TeskuRelayCore.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"

using namespace RelayTest;

namespace
{
	// Counts lines rather than occurrences: a message that holds the text twice still adds one.
	// The match is case-sensitive, so "retrying" and "Retrying" are told apart.
	int32 LinesContaining(const FLogCapture& Log, const FString& Text)
	{
		int32 Found = 0;
		for (const FCapturedLogLine& Line : Log.GetLines()) { Found += Line.Message.Contains(Text, ESearchCase::CaseSensitive) ? 1 : 0; }
		return Found;
	}

	std::string Message() { return Utf8(FTeskuRelayClient::Get().GetStatus().Message); }
}

// Expiry is driven by traffic here: r1 proves the first channel works, r2 uses up the poll that
// was already held, and the poll after that triggers the second connect. r3 then has to travel
// over the new channel.
TEST_F(FRelayTest, AnExpiredChannelIsRenewedAtOnceAndServesTheNextRequests)
{
	FLogCapture Log;
	StartConnected();
	Relay->Push(R"({"id":"r1","command":"get_asset_info"})");
	ASSERT_TRUE(Until([this]() { return ResultFor("r1").IsValid(); }));

	Relay->ExpireChannels();
	// The poll held now still answers; the one after it finds its channel expired.
	Relay->Push(R"({"id":"r2","command":"get_asset_info"})");
	// Both halves are needed. The count reaches 2 while the second connect may still be
	// unanswered, and IsConnected() alone could still describe the first channel.
	ASSERT_TRUE(Until([this]() { return Count("POST", "/app/connect") == 2 && Client().IsConnected(); }));
	Relay->Push(R"({"id":"r3","command":"get_asset_info"})");
	ASSERT_TRUE(Until([this]() { return ResultFor("r3").IsValid(); }));

	// The wait above has already seen r3's result, so this loop cannot pass by finding nothing.
	// The token shows that the result was posted under the renewed channel, not the expired one.
	for (const FFakeRequest& Result : Relay->Results())
	{
		if (Result.Body.find("\"r3\"") != std::string::npos) { EXPECT_EQ(Result.Header("Authorization"), "Bearer channel-2"); }
	}
	EXPECT_EQ(Client().GetStatus().ConnectCount, 2);
	EXPECT_EQ(Client().GetStatus().State, ETeskuRelayState::Connected);
	EXPECT_EQ(LinesContaining(Log, TEXT("Tesku agent connection: retrying")), 0) << "an expiry is renewed without a back-off";
}

// The counterpart of the expiry test: the same 401 on a poll, but on a channel that has not yet
// had a poll answered. Renewing at once here would loop between connect and poll without a pause.
TEST_F(FRelayTest, AChannelRefusedBeforeItsFirstPollBacksOffInsteadOfReconnectingAtOnce)
{
	Service->Route("GET", "/app/poll", FFakeResponse::Error(401, "channel_expired", "Channel token expired"));
	StartRelay();
	ASSERT_TRUE(Until([]() { return State() == ETeskuRelayState::Retrying; }));
	EXPECT_EQ(Message(), "Tesku answered 401: Channel token expired. Retrying in 2s.");
	// The test clock has not been moved on, so 0.3 s is well inside the 2 s wait. A client that
	// reconnected at once would show a second connect here.
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Count("POST", "/app/connect"), 1u);
	EXPECT_EQ(Count("GET", "/app/poll"), 1u);

	// Each refusal of a fresh channel waits longer than the last.
	UE::Testing::AdvanceMonotonicClock(2.1);
	// The connect in between succeeded, yet the delay goes from 2 s to 5 s. A connect does not
	// restart the sequence when the new channel's first poll is refused as expired.
	ASSERT_TRUE(Until([this]() { return Count("POST", "/app/connect") == 2 && Message() == "Tesku answered 401: Channel token expired. Retrying in 5s."; }))
		<< Message();
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Count("POST", "/app/connect"), 2u);
	EXPECT_EQ(Client().GetStatus().ConnectCount, 2);
}

// These answers are final: the relay thread ends by itself and nothing is retried. A later Stop()
// must keep the reason on show, unlike a stop of a live connection, which leaves Off and
// "Disconnected.". The same status can mean different things by route: 401 refuses the key on a
// connect, but on a poll it means an expired channel.
TEST_F(FRelayTest, RefusalsAndTakeOversEndTheThreadAndStayShownAfterStop)
{
	const char* const TookOver = "Another Unreal Editor connected with this account and took over.";
	const struct
	{
		const char* Verb;
		const char* Path;
		int Status;
		ETeskuRelayState Expected;
		const char* Message;
	} Cases[] = {
		{"GET", "/app/poll", 409, ETeskuRelayState::Replaced, TookOver},
		{"POST", "/app/connect", 409, ETeskuRelayState::Replaced, TookOver},
		{"POST", "/app/connect", 401, ETeskuRelayState::Refused, "Tesku refused the API key. Check it in Editor Preferences > Plugins > Tesku."},
		{"POST", "/app/connect", 403, ETeskuRelayState::Refused, "Tesku refused the API key. Check it in Editor Preferences > Plugins > Tesku."},
		{"GET", "/app/poll", 403, ETeskuRelayState::Refused, "Tesku refused this connection. Check your API key in Editor Preferences > Plugins > Tesku."},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Verb) + " " + Case.Path + " " + std::to_string(Case.Status));
		Service->ClearRequests();
		// An enqueued answer is used once, so the next case starts from the fake's ordinary
		// answers. In the poll cases the connect before it therefore succeeds.
		Service->Enqueue(Case.Verb, Case.Path, FFakeResponse::Error(Case.Status, "refused", "No"));
		StartRelay();
		ASSERT_TRUE(Until([&Case]() { return State() == Case.Expected; }));
		EXPECT_EQ(Message(), Case.Message);
		EXPECT_FALSE(Client().IsRunning());

		// No further polls or connects once the thread has ended.
		const size_t Polls = Count("GET", "/app/poll");
		const size_t Connects = Count("POST", "/app/connect");
		UE::Testing::PumpFor(0.3);
		EXPECT_EQ(Count("GET", "/app/poll"), Polls);
		EXPECT_EQ(Count("POST", "/app/connect"), Connects);

		Client().Stop();
		EXPECT_EQ(State(), Case.Expected);
		EXPECT_EQ(Message(), Case.Message);
	}
}

TEST_F(FRelayTest, FailuresBackOffTwoFiveTenThirtySixtyAndASuccessResetsTheSequence)
{
	// Each failure's message differs from the one before, so a test that sees it knows the wait began.
	const int Statuses[] = {503, 503, 503, 503, 503, 502};
	for (const int Status : Statuses) { Service->Enqueue("POST", "/app/connect", FFakeResponse::Error(Status, "busy", "Upstream busy")); }
	Service->Enqueue("GET", "/app/poll", FFakeResponse::Error(500, "broken", "Poll broke"));
	StartRelay();

	// The configured delays end at 60, so the sixth failure waits 60 s again. Its status is 502
	// because a sixth 503 would give exactly the fifth one's message, and the wait below could not
	// tell them apart.
	const double Delays[] = {2, 5, 10, 30, 60, 60};
	for (int Step = 0; Step < 6; ++Step)
	{
		SCOPED_TRACE("failure " + std::to_string(Step + 1));
		const size_t Seen = (size_t)Step + 1;
		const std::string Expected = Utf8(FString::Printf(TEXT("Tesku answered %d: Upstream busy. Retrying in %gs."), Statuses[Step], Delays[Step]));
		// The count alone would be too early: it rises when the request arrives, before the client
		// has read the answer and begun its wait. Time advanced before that point would not
		// shorten the wait.
		ASSERT_TRUE(Until([&]() { return Count("POST", "/app/connect") == Seen && Message() == Expected; })) << Message();
		EXPECT_EQ(State(), ETeskuRelayState::Retrying);
		// Not before its time... The clock also runs on in real time from the failure on (seeing
		// the message and the pump take a moment, longer on a loaded machine): the check stops
		// 1.5 s short, which still tells each delay of the sequence from the one before.
		constexpr double Margin = 1.5;
		// For the 5 s step the clock moves 3.5 s, and the pump adds about 0.2 s. That is past the
		// earlier 2 s delay but short of 5 s, so a sequence that had not moved on would connect
		// here and fail the count. The second advance brings the total to at least 5.1 s.
		UE::Testing::AdvanceMonotonicClock(Delays[Step] - Margin);
		UE::Testing::PumpFor(0.2);
		EXPECT_EQ(Count("POST", "/app/connect"), Seen);
		// ...and at once after it.
		UE::Testing::AdvanceMonotonicClock(Margin + 0.1);
		ASSERT_TRUE(Until([&]() { return Count("POST", "/app/connect") == Seen + 1; }, 5.0));
	}

	// The seventh connect succeeds, so the poll's failure starts again from the first delay.
	ASSERT_TRUE(Until([]() { return Message() == "Tesku answered 500: Poll broke. Retrying in 2s."; })) << Message();
	// Six connects failed and one succeeded: the count covers successful connects, not attempts.
	EXPECT_EQ(Client().GetStatus().ConnectCount, 1);
}

TEST_F(FRelayTest, EachChangeIsLoggedAndBroadcastOnce)
{
	// Lets work already queued for the game thread run before the handler is added, so that it is
	// not counted below.
	UE::Testing::PumpOnce();
	int32 Broadcasts = 0;
	const FDelegateHandle Handle = Client().OnChanged.AddLambda([&Broadcasts]() { ++Broadcasts; });
	FLogCapture Log;

	StartConnected();
	for (const char* Id : {"a", "b", "c"})
	{
		Relay->Push("{\"id\":\"" + std::string(Id) + "\",\"command\":\"get_asset_info\"}");
		ASSERT_TRUE(Until([this, Id]() { return ResultFor(Id).IsValid(); }));
	}
	UE::Testing::PumpFor(0.1);
	EXPECT_EQ(Broadcasts, 2) << "connecting, then connected; later polls change nothing";
	EXPECT_EQ(LinesContaining(Log, TEXT("Tesku agent connection: connecting (Connecting...)")), 1);
	EXPECT_EQ(LinesContaining(Log, TEXT("Tesku agent connection: connected (")), 1);

	// A state record of its own, broadcasting through the client's event.
	const TSharedRef<FTeskuRelayCore> Core = MakeShared<FTeskuRelayCore>();
	Core->Owner = &Client();
	Core->SetState(ETeskuRelayState::Retrying, TEXT("Cannot reach Tesku. Retrying in 2s."));
	// Same state, and a message that differs only in letter case: this counts as no change, so it
	// is neither logged nor broadcast.
	Core->SetState(ETeskuRelayState::Retrying, TEXT("CANNOT REACH TESKU. RETRYING IN 2S."));
	Core->SetState(ETeskuRelayState::Retrying, TEXT("Cannot reach Tesku. Retrying in 5s."));
	Core->SetState(ETeskuRelayState::Off, TEXT("Cannot reach Tesku. Retrying in 5s."));
	UE::Testing::PumpFor(0.1);
	// Two from the client plus three from the record: the first retry, the new delay, and the move
	// to Off, which counts although its message stayed the same.
	EXPECT_EQ(Broadcasts, 5);
	EXPECT_EQ(LinesContaining(Log, TEXT("Tesku agent connection: retrying (")), 2);
	EXPECT_EQ(Utf8(Core->Status.Message), "Cannot reach Tesku. Retrying in 5s.");
	Core->Owner = nullptr;
	// The handler holds a reference to the local Broadcasts, so it has to go before the test
	// returns; TearDown stops the client, which may broadcast again.
	Client().OnChanged.Remove(Handle);
}

TEST_F(FRelayTest, StopDuringAHeldPollReturnsPromptly)
{
	StartConnected();
	// Makes sure the stop meets a poll that is really being held. SetUp asks for polls of 25 s, so
	// finishing in under 5 s shows that Stop() does not sit the poll out.
	ASSERT_TRUE(Until([this]() { return Relay->HeldPolls() == 1; }));

	const auto Began = std::chrono::steady_clock::now();
	Client().Stop();
	const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
	EXPECT_LT(Took, 5.0);
	EXPECT_FALSE(Client().IsRunning());
	EXPECT_FALSE(Client().IsConnected());
	EXPECT_EQ(State(), ETeskuRelayState::Off);
	EXPECT_EQ(Message(), "Disconnected.");
}

TEST_F(FRelayTest, AnUnreachableEndpointOrAnAnswerWithoutATokenIsRetried)
{
	// A stopped service keeps its port, refusing, while it lives.
	FFakeService Other;
	const uint16_t ClosedPort = Other.Start();
	Other.Stop();
	const FString Closed = FString::Printf(TEXT("http://127.0.0.1:%d"), (int32)ClosedPort);
	// Start() reports success even though nothing listens on the port: the connection is made
	// afterwards, and its failure appears as the Retrying state.
	ASSERT_TRUE(Client().Start(Closed, FString(ApiKey())).HasValue());
	ASSERT_TRUE(Until([]() { return State() == ETeskuRelayState::Retrying; }));
	EXPECT_EQ(Message(), Utf8(FString::Printf(TEXT("Cannot reach Tesku: Cannot reach %s. Retrying in 2s."), *Closed)));
	Client().Stop();

	Service->Enqueue("POST", "/app/connect", FFakeResponse::Json(200, R"({"session_id":"s-1"})"));
	// A token that is not a string is treated like a missing one, so both answers lead to the same
	// message and only the delay differs.
	Service->Enqueue("POST", "/app/connect", FFakeResponse::Json(200, R"({"channel_token":7})"));
	StartRelay();
	ASSERT_TRUE(Until([]() { return State() == ETeskuRelayState::Retrying; }));
	// The delay is 2 s again although the closed port had already cost one failure: a stop and a
	// new start begin the sequence afresh.
	EXPECT_EQ(Message(), "The server did not return a channel token. Retrying in 2s.");
	UE::Testing::AdvanceMonotonicClock(2.1);
	ASSERT_TRUE(Until([]() { return Message() == "The server did not return a channel token. Retrying in 5s."; })) << Message();
	// Both connects were answered with 200, but without a usable token neither counts as a
	// connection.
	EXPECT_EQ(Client().GetStatus().ConnectCount, 0);
}
