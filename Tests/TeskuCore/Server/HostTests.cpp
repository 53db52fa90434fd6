// The host's life cycle (start, token change, restart, stop with held replies), its deferred
// replies, its readers and reply makers, and its tokens.
#include <gtest/gtest.h>

#include <set>
#include "Dom/JsonValue.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Misc/Char.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpServerTesting.h"
#include "Testing/LogCapture.h"

namespace
{
	using FReply = TUniquePtr<FHttpServerResponse>;

	FHttpServerRequest RequestWithBody(const std::string& Body)
	{
		FHttpServerRequest Request;
		Request.Body.Append((const uint8*)Body.data(), (int32)Body.size());
		return Request;
	}

	std::string BodyOf(const FHttpServerResponse& Response)
	{
		return std::string((const char*)Response.Body.GetData(), (size_t)Response.Body.Num());
	}

	/** Collects what the host hands to a completion callback; the record outlives a failed test,
	 *  whose held replies the fixture's stop still answers. */
	struct FCompletionRecord
	{
		TArray<int32> Statuses;
		std::vector<std::string> Bodies;
	};

	struct FCompletions
	{
		std::shared_ptr<FCompletionRecord> Record = std::make_shared<FCompletionRecord>();
		TArray<int32>& Statuses = Record->Statuses;
		std::vector<std::string>& Bodies = Record->Bodies;

		FHttpResultCallback Callback() const
		{
			return [Record = Record](FReply&& Response)
			{
				Record->Statuses.Add((int32)Response->Code);
				Record->Bodies.push_back(BodyOf(*Response));
			};
		}
	};

	class FHostTest : public FServerTest
	{
	protected:
		/** Binds "/held": every request is held until Release is set, at most TimeoutSeconds. */
		void BindHeldRoute(double TimeoutSeconds)
		{
			HeldRoute = FTeskuHttpHost::Get().GetRouter()->BindRoute(FHttpPath(TEXT("/held")), EHttpServerRequestVerbs::VERB_GET,
				FHttpRequestHandler::CreateLambda([this, TimeoutSeconds](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
				{
					FTeskuHttpHost::Get().Defer(OnComplete,
						[this]() -> FReply { return bRelease ? FTeskuHttpHost::Text(200, TEXT("released"), TEXT("text/plain")) : nullptr; },
						TimeoutSeconds);
					return true;
				}));
			ASSERT_TRUE(HeldRoute.IsValid());
		}

		void BindPingRoute()
		{
			PingRoute = FTeskuHttpHost::Get().GetRouter()->BindRoute(FHttpPath(TEXT("/quick")), EHttpServerRequestVerbs::VERB_GET,
				FHttpRequestHandler::CreateLambda([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
				{
					OnComplete(FTeskuHttpHost::Text(200, TEXT("quick"), TEXT("text/plain")));
					return true;
				}));
			ASSERT_TRUE(PingRoute.IsValid());
		}

		void TearDown() override
		{
			if (TSharedPtr<IHttpRouter> Router = FTeskuHttpHost::Get().GetRouter())
			{
				if (HeldRoute.IsValid()) { Router->UnbindRoute(HeldRoute); }
				if (PingRoute.IsValid()) { Router->UnbindRoute(PingRoute); }
			}
			FServerTest::TearDown();
		}

		bool bRelease = false;
		FHttpRouteHandle HeldRoute;
		FHttpRouteHandle PingRoute;
	};
}

TEST_F(FHostTest, StartsListensAndStopsWithTheTokenKept)
{
	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	FLogCapture Log;
	StartHost();
	EXPECT_TRUE(Host.IsRunning());
	EXPECT_EQ(Host.Port(), Port);
	EXPECT_EQ(Utf8(Host.Token()), TokenUtf8);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Tesku local server listening on http://127.0.0.1:%d"), Port)));

	Host.Stop();
	EXPECT_FALSE(Host.IsRunning());
	EXPECT_EQ(Host.Port(), 0);
	EXPECT_FALSE(Host.GetRouter().IsValid());
	EXPECT_EQ(Utf8(Host.Token()), TokenUtf8);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Tesku local server on port %d stopped"), Port)));
	FTestClient Client(Port);
	EXPECT_FALSE(Client.IsConnected()) << "the port is released";

	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(Token)) << "the token was logged"; }
}

TEST_F(FHostTest, SamePortTakesTheNewTokenWithoutRestarting)
{
	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	StartHost();
	BindPingRoute();
	const TSharedPtr<IHttpRouter> RouterBefore = Host.GetRouter();

	EXPECT_TRUE(Host.Start(Port, TEXT("second-token-0123456")).HasValue());
	EXPECT_EQ(Host.GetRouter(), RouterBefore) << "the listener was not restarted";
	const std::string Local = "Host: 127.0.0.1:" + std::to_string(Port);
	EXPECT_EQ(ServerTest::Exchange(Port, ServerTest::RawRequest("GET", "/quick", {Local, "Authorization: Bearer second-token-0123456"})).Status, 200);
	EXPECT_EQ(ServerTest::Exchange(Port, ServerTest::RawRequest("GET", "/quick", {Local, Auth()})).Status, 401);

	const TValueOrError<void, FTeskuError> Empty = Host.Start(Port, FString());
	ASSERT_TRUE(Empty.HasError());
	EXPECT_EQ(Utf8(Empty.GetError().Code), "no_token");
	EXPECT_EQ(Utf8(Empty.GetError().Message), "A bearer token is required for the local servers.");
	EXPECT_TRUE(Host.IsRunning());
	EXPECT_EQ(ServerTest::Exchange(Port, ServerTest::RawRequest("GET", "/quick", {Local, "Authorization: Bearer second-token-0123456"})).Status, 200)
		<< "the old token stays valid";
}

TEST_F(FHostTest, RefusesAnEmptyTokenABusyPortAndPortsOutsideTheRange)
{
	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	const TValueOrError<void, FTeskuError> NoToken = Host.Start(Port, FString());
	ASSERT_TRUE(NoToken.HasError());
	EXPECT_EQ(Utf8(NoToken.GetError().Code), "no_token");
	EXPECT_EQ(NoToken.GetError().Kind, ETeskuErrorKind::Service);

	{
		FPortHolder Holder(Port);
		ASSERT_TRUE(Holder.IsHolding());
		const TValueOrError<void, FTeskuError> Busy = Host.Start(Port, Token);
		ASSERT_TRUE(Busy.HasError());
		EXPECT_EQ(Utf8(Busy.GetError().Code), "port_in_use");
		EXPECT_EQ(Utf8(Busy.GetError().Message), "Port " + std::to_string(Port) + " is already in use.");
		EXPECT_FALSE(Host.IsRunning());
	}

	// Port 0 would let the system choose a port; low ports and values past 65535 are never bound either.
	for (const int32 Wrong : {0, -1, 80, 1023, 65536, 100000})
	{
		SCOPED_TRACE(Wrong);
		const TValueOrError<void, FTeskuError> Refused = Host.Start(Wrong, Token);
		ASSERT_TRUE(Refused.HasError());
		EXPECT_EQ(Utf8(Refused.GetError().Code), "invalid_port");
		EXPECT_EQ(Utf8(Refused.GetError().Message), "Port " + std::to_string(Wrong) + " is outside 1024 to 65535.");
		EXPECT_FALSE(Host.IsRunning());
		EXPECT_EQ(Host.Port(), 0);
	}
}

TEST_F(FHostTest, RestartOnAnotherPortMovesTheListenerAndTellsRouteOwners)
{
	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	StartHost();
	int32 Changes = 0;
	const FDelegateHandle Listening = Host.OnRouterChanged().AddLambda([&Changes]() { ++Changes; });

	const uint16_t Other = FindFreePort();
	ASSERT_TRUE(Host.Start(Other, Token).HasValue());
	EXPECT_EQ(Host.Port(), Other);
	EXPECT_EQ(Changes, 1);
	FTestClient Old(Port);
	EXPECT_FALSE(Old.IsConnected()) << "the first port is released";

	ASSERT_TRUE(Host.Start(Other, Token).HasValue());
	EXPECT_EQ(Changes, 1) << "a token update on the same port is no new router";
	Host.OnRouterChanged().Remove(Listening);
}

TEST_F(FHostTest, StopAnswersEveryHeldReplyBeforeTheSocketsClose)
{
	StartHost();
	BindHeldRoute(30.0);
	std::vector<std::unique_ptr<FTestClient>> Clients;
	for (int Index = 0; Index < 3; ++Index)
	{
		Clients.push_back(std::make_unique<FTestClient>(Port));
		Clients.back()->Send(Authed("GET", "/held"));
	}
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuHttpHost::Get().PendingCount() == 3; }, 30.0));

	FTeskuHttpHost::Get().Stop();
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), 0);
	EXPECT_EQ(Utf8(FTeskuHttpHost::Get().Token()), TokenUtf8);
	for (const std::unique_ptr<FTestClient>& Client : Clients)
	{
		const FTestResponse Response = ServerTest::AwaitReply(*Client);
		EXPECT_EQ(Response.Status, 503);
		EXPECT_EQ(Response.Body, "{\"ok\":false,\"error\":{\"code\":\"shutting_down\",\"message\":\"The Tesku server is stopping.\"}}");
		EXPECT_EQ(Response.Header("Cache-Control"), "no-store");
	}
}

TEST_F(FHostTest, HeldReplyWaitsWithoutDelayingOtherConnections)
{
	StartHost();
	BindHeldRoute(30.0);
	BindPingRoute();
	FTestClient Waiting(Port);
	Waiting.Send(Authed("GET", "/held"));
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuHttpHost::Get().PendingCount() == 1; }, 30.0));

	// Several requests on another connection, each answered while the first one is still held.
	FTestClient Other(Port);
	for (int Index = 0; Index < 3; ++Index)
	{
		Other.Send(Authed("GET", "/quick"));
		const FTestResponse Quick = ServerTest::AwaitReply(Other, 2.0);
		EXPECT_EQ(Quick.Status, 200);
		EXPECT_EQ(Quick.Body, "quick");
	}
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 1);
	Waiting.Pump();
	EXPECT_FALSE(Waiting.TakeResponse().has_value());

	bRelease = true;
	const FTestResponse Released = ServerTest::AwaitReply(Waiting, 2.0);
	EXPECT_EQ(Released.Status, 200);
	EXPECT_EQ(Released.Body, "released");
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
}

TEST_F(FHostTest, DeferAnswersAtOnceWhenThePollAnswersAtOnce)
{
	StartHost();
	FCompletions Done;
	FTeskuHttpHost::Get().Defer(Done.Callback(), []() -> FReply { return FTeskuHttpHost::Text(200, TEXT("now"), TEXT("text/plain")); }, 10.0);
	ASSERT_EQ(Done.Statuses.Num(), 1);
	EXPECT_EQ(Done.Bodies[0], "now");
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
}

TEST_F(FHostTest, DeferTimesOutAtTheClampedDeadline)
{
	StartHost();
	FCompletions Capped;
	FCompletions Negative;
	FCompletions Custom;
	FTeskuHttpHost::Get().Defer(Capped.Callback(), []() -> FReply { return nullptr; }, 120.0);
	FTeskuHttpHost::Get().Defer(Negative.Callback(), []() -> FReply { return nullptr; }, -5.0);
	FTeskuHttpHost::Get().Defer(Custom.Callback(), []() -> FReply { return nullptr; }, 1.0,
		[]() -> FReply { return FTeskuHttpHost::Text(200, TEXT("custom"), TEXT("text/plain")); });
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 3);

	// A negative time-out answers on the next tick.
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Negative.Statuses.Num() == 1; }, 30.0));
	EXPECT_EQ(Negative.Statuses[0], 504);
	EXPECT_EQ(Negative.Bodies[0], "{\"ok\":false,\"error\":{\"code\":\"timeout\",\"message\":\"The wait timed out.\"}}");

	UE::Testing::AdvanceMonotonicClock(1.5);
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Custom.Statuses.Num() == 1; }, 2.0));
	EXPECT_EQ(Custom.Bodies[0], "custom") << "a bound OnTimeout makes the reply";

	UE::Testing::AdvanceMonotonicClock(46.0);
	UE::Testing::PumpFor(0.3);
	EXPECT_EQ(Capped.Statuses.Num(), 0) << "47.5 s is still inside the 50 s cap";
	UE::Testing::AdvanceMonotonicClock(3.0);
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Capped.Statuses.Num() == 1; }, 2.0));
	EXPECT_EQ(Capped.Statuses[0], 504) << "120 s was cut to 50 s";
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
}

TEST_F(FHostTest, DeferOnAStoppedHostAnswersInsteadOfHangingForever)
{
	FCompletions Done;
	FTeskuHttpHost::Get().Defer(Done.Callback(), []() -> FReply { return nullptr; }, 10.0);
	ASSERT_EQ(Done.Statuses.Num(), 1);
	EXPECT_EQ(Done.Statuses[0], 503);
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
}

TEST(TeskuHttpHostReaders, BodiesAsTextValueAndObject)
{
	EXPECT_EQ(Utf8(FTeskuHttpHost::BodyAsString(RequestWithBody(std::string("caf\xC3\xA9\0", 6)))), "caf\xC3\xA9") << "a trailing zero byte is ignored";
	EXPECT_EQ(Utf8(FTeskuHttpHost::BodyAsString(RequestWithBody(""))), "");

	for (const char* EmptyBody : {"", "   \r\n\t "})
	{
		auto Object = FTeskuHttpHost::BodyAsObject(RequestWithBody(EmptyBody));
		ASSERT_TRUE(Object.HasValue());
		EXPECT_EQ(ServerTest::Condensed(Object.GetValue()), "{}");
	}
	auto Array = FTeskuHttpHost::BodyAsObject(RequestWithBody("[1,2]"));
	ASSERT_TRUE(Array.HasError());
	EXPECT_EQ(Array.GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(Utf8(Array.GetError().Message), "The body must be a JSON object.");
	EXPECT_TRUE(FTeskuHttpHost::BodyAsValue(RequestWithBody("[1,2]")).HasValue());

	for (const char* Broken : {"{", "{\"a\":1} trailing", "nope"})
	{
		auto Value = FTeskuHttpHost::BodyAsObject(RequestWithBody(Broken));
		ASSERT_TRUE(Value.HasError()) << Broken;
		EXPECT_EQ(Utf8(Value.GetError().Code), "invalid_params");
		EXPECT_EQ(Utf8(Value.GetError().Message), "The body is not valid JSON.");
	}
}

TEST(TeskuHttpHostReaders, HeadersAndQueryNumbers)
{
	FHttpServerRequest Request;
	Request.Headers.Add(TEXT("X-Thing"), TArray<FString>{TEXT("first"), TEXT("second")});
	Request.Headers.Add(TEXT("X-Empty"), TArray<FString>{});
	EXPECT_EQ(Utf8(FTeskuHttpHost::Header(Request, TEXT("x-THING"))), "first");
	EXPECT_EQ(Utf8(FTeskuHttpHost::Header(Request, TEXT("X-Empty"))), "");
	EXPECT_EQ(Utf8(FTeskuHttpHost::Header(Request, TEXT("Missing"))), "");

	const TPair<const TCHAR*, double> Numbers[] = {
		{TEXT("2.5"), 2.5}, {TEXT("-3"), -3.0}, {TEXT("+4"), 4.0}, {TEXT(""), 0.0}, {TEXT("-"), 0.0}, {TEXT(".5"), 0.5},
		{TEXT("1e3"), 77.0}, {TEXT("1.2.3"), 77.0}, {TEXT(" 5"), 77.0}, {TEXT("0x10"), 77.0}, {TEXT("5 "), 77.0}, {TEXT("--1"), 77.0},
	};
	for (const TPair<const TCHAR*, double>& Number : Numbers)
	{
		Request.QueryParams.Add(TEXT("Wait"), Number.Key);
		EXPECT_DOUBLE_EQ(FTeskuHttpHost::QueryNumber(Request, TEXT("wait"), 77.0), Number.Value) << "'" << Utf8(Number.Key) << "'";
	}
	EXPECT_DOUBLE_EQ(FTeskuHttpHost::QueryNumber(Request, TEXT("absent"), 9.0), 9.0);
}

TEST(TeskuHttpHostReplies, MakersSetTypesAndNoStore)
{
	FReply Json = FTeskuHttpHost::Json(201, nullptr, {{TEXT("X-Extra"), TEXT("1")}});
	EXPECT_EQ((int32)Json->Code, 201);
	EXPECT_EQ(BodyOf(*Json), "{}");
	EXPECT_EQ(Utf8(Json->Headers.FindRef(TEXT("Content-Type"))[0]), "application/json; charset=utf-8");
	EXPECT_EQ(Utf8(Json->Headers.FindRef(TEXT("Cache-Control"))[0]), "no-store");
	EXPECT_EQ(Utf8(Json->Headers.FindRef(TEXT("X-Extra"))[0]), "1");

	FReply Cached = FTeskuHttpHost::Empty(204, {{TEXT("cache-control"), TEXT("max-age=5")}});
	ASSERT_EQ(Cached->Headers.FindRef(TEXT("Cache-Control")).Num(), 1);
	EXPECT_EQ(Utf8(Cached->Headers.FindRef(TEXT("Cache-Control"))[0]), "max-age=5") << "a caller's Cache-Control replaces the default";
	EXPECT_EQ(Cached->Body.Num(), 0);

	FReply Text = FTeskuHttpHost::Text(200, TEXT("h\u00e9"), TEXT("text/markdown"));
	EXPECT_EQ(BodyOf(*Text), "h\xC3\xA9");
	EXPECT_EQ(Utf8(Text->Headers.FindRef(TEXT("Content-Type"))[0]), "text/markdown");
}

TEST(TeskuHttpHostTokens, ThirtyTwoLowerHexDigitsDifferentEachTime)
{
	std::set<std::string> Seen;
	for (int Index = 0; Index < 200; ++Index)
	{
		const FString Token = FTeskuHttpHost::MakeToken();
		ASSERT_EQ(Token.Len(), 32);
		for (const TCHAR Char : Token) { ASSERT_TRUE((Char >= TEXT('0') && Char <= TEXT('9')) || (Char >= TEXT('a') && Char <= TEXT('f'))) << Utf8(Token); }
		EXPECT_TRUE(Seen.insert(Utf8(Token)).second);
	}
}
