// The host's request checks over real loopback sockets: what is refused, in which order, with
// which reply; and what passes on to the routes.
#include <gtest/gtest.h>

#include <memory>
#include <sys/resource.h>

#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/HttpServerTesting.h"
#include "Testing/LogCapture.h"

namespace
{
	std::string Replace(std::string Text, const std::string& From, const std::string& To)
	{
		for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size())) { Text.replace(At, From.size(), To); }
		return Text;
	}

	struct FCheckCase
	{
		const char* Name;
		const char* Verb;
		/** Header lines; {port} and {token} are filled in. */
		std::vector<std::string> Headers;
		/** Body size in bytes ("x" repeated) or -1 for a small JSON object. */
		int64_t BodyBytes;
		int Status;
		/** Empty when the request passes to the route. */
		const char* Code;
		const char* Message;
	};

	constexpr int64_t SmallJson = -1;
	constexpr int64_t NoBody = 0;

	class FHostChecksTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			FServerTest::SetUp();
			StartHost();
			// A route that says it was reached, for every verb.
			const EHttpServerRequestVerbs Every = EHttpServerRequestVerbs::VERB_GET | EHttpServerRequestVerbs::VERB_POST | EHttpServerRequestVerbs::VERB_PUT
				| EHttpServerRequestVerbs::VERB_DELETE | EHttpServerRequestVerbs::VERB_OPTIONS;
			Route = FTeskuHttpHost::Get().GetRouter()->BindRoute(FHttpPath(TEXT("/probe")), Every,
				FHttpRequestHandler::CreateLambda([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
				{
					OnComplete(FTeskuHttpHost::Text(200, TEXT("reached"), TEXT("text/plain")));
					return true;
				}));
			ASSERT_TRUE(Route.IsValid());
		}

		void TearDown() override
		{
			if (TSharedPtr<IHttpRouter> Router = FTeskuHttpHost::Get().GetRouter()) { Router->UnbindRoute(Route); }
			FServerTest::TearDown();
		}

		FHttpRouteHandle Route;
	};
}

TEST_F(FHostChecksTest, RefusesInOrderAndPassesTheRest)
{
	const std::string Bearer = "Authorization: Bearer {token}";
	const std::string Local = "Host: 127.0.0.1:{port}";
	const std::string Json = "Content-Type: application/json";
	const int64_t Cap = FTeskuHttpHost::MaxBodyBytes;
	const std::vector<FCheckCase> Cases = {
		{"browser origin", "GET", {Local, Bearer, "Origin: http://evil.example"}, NoBody, 403, "forbidden", "Browser origins are not accepted."},
		{"origin before a bad token", "GET", {Local, "Origin: http://localhost:3000"}, NoBody, 403, "forbidden", "Browser origins are not accepted."},
		{"empty origin passes", "GET", {Local, Bearer, "Origin: "}, NoBody, 200, "", ""},
		{"two origins, the first empty", "GET", {Local, Bearer, "Origin: ", "Origin: http://evil.example"}, NoBody, 400, "bad_request", "Send at most one Origin header."},
		{"two empty origins", "GET", {Local, Bearer, "Origin: ", "Origin: "}, NoBody, 400, "bad_request", "Send at most one Origin header."},
		{"lan host", "GET", {"Host: 192.168.1.20:{port}", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"ipv6 without brackets", "GET", {"Host: ::1", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"rebinding name", "GET", {"Host: localhost.evil.example", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"LOCALHOST with port", "GET", {"Host: LOCALHOST:{port}", Bearer}, NoBody, 200, "", ""},
		{"localhost", "GET", {"Host: localhost", Bearer}, NoBody, 200, "", ""},
		{"bracketed ipv6", "GET", {"Host: [::1]:{port}", Bearer}, NoBody, 200, "", ""},
		{"host with another port", "GET", {"Host: 127.0.0.1:1", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"host with a name for a port", "GET", {"Host: localhost:evil.example", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"host after the bracket", "GET", {"Host: [::1]evil", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"empty host", "GET", {"Host: ", Bearer}, NoBody, 400, "bad_request", "Send exactly one Host header."},
		{"options before the token", "OPTIONS", {Local}, NoBody, 405, "not_allowed", "CORS is not supported."},
		{"no token", "GET", {Local}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
		{"no token with a body over the cap", "POST", {Local, Json}, Cap + 1, 401, "unauthorized", "A valid bearer token is required."},
		{"lower-case scheme", "GET", {Local, "Authorization: bearer {token}"}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
		{"two spaces", "GET", {Local, "Authorization: Bearer  {token}"}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
		{"one character off", "GET", {Local, "Authorization: Bearer {token}x"}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
		{"token alone", "GET", {Local, "Authorization: {token}"}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
		{"body at the cap", "POST", {Local, Bearer, Json}, Cap, 200, "", ""},
		{"body over the cap", "POST", {Local, Bearer, Json}, Cap + 1, 413, "too_large", "Request body exceeds 2 MB."},
		{"size before type", "POST", {Local, Bearer, "Content-Type: text/plain"}, Cap + 1, 413, "too_large", "Request body exceeds 2 MB."},
		{"text body", "POST", {Local, Bearer, "Content-Type: text/plain"}, SmallJson, 415, "unsupported_media_type", "Send application/json."},
		{"text body on put", "PUT", {Local, Bearer, "Content-Type: text/plain"}, SmallJson, 415, "unsupported_media_type", "Send application/json."},
		{"no content type", "POST", {Local, Bearer}, SmallJson, 200, "", ""},
		{"json in capitals with charset", "POST", {Local, Bearer, "Content-Type: APPLICATION/JSON; charset=utf-8"}, SmallJson, 200, "", ""},
		{"text body on get", "GET", {Local, Bearer, "Content-Type: text/plain"}, SmallJson, 200, "", ""},
		{"text body on delete", "DELETE", {Local, Bearer, "Content-Type: text/plain"}, SmallJson, 200, "", ""},
		{"empty post with text type", "POST", {Local, Bearer, "Content-Type: text/plain"}, NoBody, 200, "", ""},
	};

	for (const FCheckCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::vector<std::string> Headers;
		for (const std::string& Header : Case.Headers) { Headers.push_back(Replace(Replace(Header, "{port}", std::to_string(Port)), "{token}", TokenUtf8)); }
		const std::string Body = Case.BodyBytes == SmallJson ? std::string("{\"a\":1}") : std::string((size_t)Case.BodyBytes, 'x');
		const FTestResponse Response = ServerTest::Exchange(Port, ServerTest::RawRequest(Case.Verb, "/probe", Headers, Body), 20.0);

		ASSERT_EQ(Response.Status, Case.Status);
		EXPECT_EQ(Response.Header("Cache-Control"), "no-store");
		if (std::string(Case.Code).empty())
		{
			EXPECT_EQ(Response.Body, "reached");
			continue;
		}
		EXPECT_EQ(Response.Header("Content-Type"), "application/json; charset=utf-8");
		EXPECT_EQ(Response.Body, std::string("{\"ok\":false,\"error\":{\"code\":\"") + Case.Code + "\",\"message\":\"" + Case.Message + "\"}}");
	}
}

TEST_F(FHostChecksTest, RequestsWithoutExactlyOneHostAreRefusedByTheServer)
{
	const std::string Bearer = "Authorization: Bearer " + TokenUtf8;
	const std::string Local = "Host: 127.0.0.1:" + std::to_string(Port);
	const struct
	{
		const char* Name;
		std::string Request;
		int Status;
	} Cases[] = {
		{"http/1.1 without host", "GET /probe HTTP/1.1\r\n" + Bearer + "\r\n\r\n", 400},
		{"two hosts", "GET /probe HTTP/1.1\r\n" + Local + "\r\n" + Local + "\r\n" + Bearer + "\r\n\r\n", 400},
		{"two hosts, one foreign", "GET /probe HTTP/1.1\r\n" + Local + "\r\nHost: evil.example\r\n" + Bearer + "\r\n\r\n", 400},
		{"http/1.0 without host", "GET /probe HTTP/1.0\r\n" + Bearer + "\r\n\r\n", 200},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FTestResponse Response = ServerTest::Exchange(Port, Case.Request, 5.0);
		EXPECT_EQ(Response.Status, Case.Status);
		if (Case.Status == 200) { EXPECT_EQ(Response.Body, "reached"); }
	}

	// Through the seam, a repeated Host reaches the host's own check.
	FHttpServerRequest Request;
	ASSERT_TRUE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_GET, TEXT("/probe"), Request));
	Request.Headers.Add(TEXT("Host"), TArray<FString>{TEXT("localhost"), TEXT("evil.example")});
	Request.Headers.Add(TEXT("Authorization"), TArray<FString>{TEXT("Bearer ") + Token});
	int32 Status = 0;
	UE::Testing::DispatchHttpRequest(FTeskuHttpHost::Get().GetRouter().ToSharedRef(), Request,
		[&Status](TUniquePtr<FHttpServerResponse>&& Response) { Status = (int32)Response->Code; });
	EXPECT_EQ(Status, 400);
}

TEST_F(FHostChecksTest, ARefusedRequestGetsNoContinueAndHasItsBodyLeftUnread)
{
	// Without the token: refused on its headers, before any byte of its 16 MB body is taken in.
	FTestClient Client(Port);
	ASSERT_TRUE(Client.IsConnected());
	Client.Send("POST /probe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port)
		+ "\r\nContent-Type: application/json\r\nContent-Length: 16000000\r\nExpect: 100-continue\r\n\r\n");
	const FTestResponse Refused = ServerTest::AwaitReply(Client, 5.0);
	EXPECT_EQ(Refused.Status, 401);
	EXPECT_EQ(Refused.Header("Connection"), "close");

	// With it, a body over the host's cap is refused the same way, and one within gets its 100.
	FTestClient Large(Port);
	Large.Send(Authed("POST", "/probe", std::string(), {"Content-Length: 3000000", "Expect: 100-continue"}));
	EXPECT_EQ(ServerTest::AwaitReply(Large, 5.0).Status, 413);
	FTestClient Fits(Port);
	Fits.Send(Authed("POST", "/probe", std::string(), {"Content-Type: application/json", "Content-Length: 2", "Expect: 100-continue"}));
	EXPECT_EQ(ServerTest::AwaitReply(Fits, 5.0).Status, 100);
	Fits.Send("{}");
	EXPECT_EQ(ServerTest::AwaitReply(Fits, 5.0).Status, 200);
}

TEST_F(FHostChecksTest, WrongTokensPastABurstAreAnsweredLaterAndLoggedOnce)
{
	FLogCapture Log;
	const std::string Wrong = ServerTest::RawRequest("GET", "/probe", {"Host: localhost", "Authorization: Bearer 0123456789abcdef0123"});
	for (int32 Index = 0; Index < FTeskuHttpHost::FreeTokenFailures; ++Index)
	{
		ASSERT_EQ(ServerTest::Exchange(Port, Wrong, 5.0).Status, 401);
	}
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);

	// The next ones are held back, each longer than the one before; the clock seam lets them go.
	FTestClient Slowed(Port);
	Slowed.Send(Wrong);
	UE::Testing::PumpUntil([]() { return FTeskuHttpHost::Get().PendingCount() == 1; }, 5.0);
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 1);
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpHost::MaxTokenFailureDelaySeconds);
	EXPECT_EQ(ServerTest::AwaitReply(Slowed, 5.0).Status, 401);
	FTestClient Again(Port);
	Again.Send(Wrong);
	UE::Testing::AdvanceMonotonicClock(FTeskuHttpHost::MaxTokenFailureDelaySeconds);
	EXPECT_EQ(ServerTest::AwaitReply(Again, 5.0).Status, 401);

	int32 Lines = 0;
	for (const FCapturedLogLine& Line : Log.GetLines()) { Lines += Line.Message.Contains(TEXT("wrong bearer token")) ? 1 : 0; }
	EXPECT_EQ(Lines, 1);
	// The right token still passes at once.
	EXPECT_EQ(Get("/probe").Status, 200);
}

TEST_F(FHostChecksTest, AThousandSocketsWithoutTheTokenNeverLockOutTheTokenHolder)
{
	constexpr int32 Hoarded = 1000;
	rlimit Limit{};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Limit), 0);
	const rlim_t Needed = 4 * Hoarded;
	if (Limit.rlim_cur < Needed)
	{
		ASSERT_GE(Limit.rlim_max, Needed);
		rlimit Raised = Limit;
		Raised.rlim_cur = Needed;
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Raised), 0);
	}

	// Another program on this computer, without the token: every socket sends headers that never
	// end, and each one the server closes is opened again at once.
	const std::string Unfinished = "GET /probe HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\nX-Slow: ";
	const auto Open = [this, &Unfinished]()
	{
		auto Client = std::make_unique<FTestClient>(Port);
		Client->Send(Unfinished);
		Client->Pump();
		return Client;
	};
	std::vector<std::unique_ptr<FTestClient>> Hoard;
	for (int32 Index = 0; Index < Hoarded; ++Index)
	{
		Hoard.push_back(Open());
		if (Index % 50 == 49) { UE::Testing::PumpOnce(); }
	}

	constexpr int32 Pings = 40;
	int32 Answered = 0;
	for (int32 Ping = 0; Ping < Pings; ++Ping)
	{
		for (std::unique_ptr<FTestClient>& Client : Hoard)
		{
			Client->Pump();
			if (Client->PeerClosed()) { Client = Open(); }
		}
		FTestClient Holder(Port);
		Holder.Send(Authed("GET", "/probe"));
		Answered += ServerTest::AwaitReply(Holder).Status == 200 ? 1 : 0;
	}
	EXPECT_EQ(Answered, Pings);
	Hoard.clear();
	setrlimit(RLIMIT_NOFILE, &Limit);
}

TEST_F(FHostChecksTest, TokensTooShortToBeSafeAreRefusedAtStart)
{
	const TValueOrError<void, FTeskuError> Short = FTeskuHttpHost::Get().Start(Port, TEXT("0123456789abcde"));
	ASSERT_TRUE(Short.HasError());
	EXPECT_EQ(Utf8(Short.GetError().Code), "short_token");
	// The running host keeps its token.
	EXPECT_EQ(FTeskuHttpHost::Get().Token(), Token);
	EXPECT_TRUE(FTeskuHttpHost::Get().Start(Port, TEXT("0123456789abcdef")).HasValue());
	EXPECT_EQ(Utf8(FTeskuHttpHost::Get().Token()), "0123456789abcdef");
	EXPECT_TRUE(FTeskuHttpHost::Get().Start(Port, Token).HasValue());
}

TEST_F(FHostChecksTest, RefusesAPeerOffLoopbackEvenWithEverythingElseRight)
{
	FHttpServerRequest Request;
	ASSERT_TRUE(UE::Testing::MakeHttpServerRequest(EHttpServerRequestVerbs::VERB_GET, TEXT("/probe"), Request));
	Request.Headers.Add(TEXT("Host"), TArray<FString>{FString::Printf(TEXT("127.0.0.1:%d"), Port)});
	Request.Headers.Add(TEXT("Authorization"), TArray<FString>{TEXT("Bearer ") + Token});

	int32 Status = 0;
	std::string Body;
	auto Capture = [&](TUniquePtr<FHttpServerResponse>&& Response)
	{
		Status = (int32)Response->Code;
		Body.assign((const char*)Response->Body.GetData(), (size_t)Response->Body.Num());
	};

	UE::Testing::DispatchHttpRequest(FTeskuHttpHost::Get().GetRouter().ToSharedRef(), Request, Capture);
	EXPECT_EQ(Status, 200) << "the synthetic loopback request is the control case";

	for (const TCHAR* Peer : {TEXT("192.168.1.20"), TEXT("10.0.0.7"), TEXT("::ffff:192.168.1.20"), TEXT("fe80::1")})
	{
		SCOPED_TRACE(Utf8(Peer));
		Request.PeerAddress = MakeShared<FInternetAddr>(FString(Peer), 50000u);
		Status = 0;
		UE::Testing::DispatchHttpRequest(FTeskuHttpHost::Get().GetRouter().ToSharedRef(), Request, Capture);
		EXPECT_EQ(Status, 403);
		EXPECT_EQ(Body, "{\"ok\":false,\"error\":{\"code\":\"forbidden\",\"message\":\"Only loopback connections are accepted.\"}}");
	}

	Request.PeerAddress.Reset();
	Status = 0;
	UE::Testing::DispatchHttpRequest(FTeskuHttpHost::Get().GetRouter().ToSharedRef(), Request, Capture);
	EXPECT_EQ(Status, 403) << "an unknown peer is no loopback peer";
}

TEST(TeskuHttpHostAddresses, LoopbackPeersAndLocalHostNames)
{
	for (const TCHAR* Peer : {TEXT("127.0.0.1"), TEXT("127.8.9.10"), TEXT("::1"), TEXT("::FFFF:127.0.0.1")})
	{
		FHttpServerRequest Request;
		Request.PeerAddress = MakeShared<FInternetAddr>(FString(Peer), 1u);
		EXPECT_TRUE(FTeskuHttpHost::IsLoopback(Request)) << Utf8(Peer);
	}
	for (const TCHAR* Peer : {TEXT("128.0.0.1"), TEXT("::2"), TEXT("1.127.0.0")})
	{
		FHttpServerRequest Request;
		Request.PeerAddress = MakeShared<FInternetAddr>(FString(Peer), 1u);
		EXPECT_FALSE(FTeskuHttpHost::IsLoopback(Request)) << Utf8(Peer);
	}

	const TPair<const TCHAR*, bool> Hosts[] = {
		{TEXT("127.0.0.1:9887"), true}, {TEXT("localhost"), true}, {TEXT("LOCALHOST:9887"), true}, {TEXT("[::1]:9887"), true},
		{TEXT("[::1]"), true}, {TEXT("[::1"), false}, {TEXT("::1"), false}, {TEXT("192.168.1.20:9887"), false},
		{TEXT("127.0.0.2"), false}, {TEXT("localhost.example"), false}, {TEXT(""), false},
		{TEXT("localhost:evil.example"), false}, {TEXT("[::1]evil"), false}, {TEXT("[::1]:"), false}, {TEXT("localhost:"), false},
		{TEXT("127.0.0.1:+80"), false}, {TEXT("127.0.0.1:98870"), false}, {TEXT("127.0.0.1: 9887"), false}, {TEXT("[127.0.0.1]"), false},
		{TEXT("localhost:9888"), false}, {TEXT("127.0.0.1:09887"), true},
	};
	for (const TPair<const TCHAR*, bool>& Host : Hosts)
	{
		EXPECT_EQ(FTeskuHttpHost::IsLocalHost(Host.Key, 9887), Host.Value) << Utf8(Host.Key);
	}
	// Without a bound port any decimal port passes, a name in its place does not.
	EXPECT_TRUE(FTeskuHttpHost::IsLocalHost(TEXT("localhost:1234")));
	EXPECT_FALSE(FTeskuHttpHost::IsLocalHost(TEXT("localhost:12a")));
}

TEST(TeskuHttpHostAddresses, TokenComparisonIsExact)
{
	EXPECT_TRUE(FTeskuHttpHost::ConstantTimeEquals(TEXT("Bearer abc"), TEXT("Bearer abc")));
	EXPECT_TRUE(FTeskuHttpHost::ConstantTimeEquals(TEXT(""), TEXT("")));
	EXPECT_FALSE(FTeskuHttpHost::ConstantTimeEquals(TEXT("Bearer abc"), TEXT("Bearer abd")));
	EXPECT_FALSE(FTeskuHttpHost::ConstantTimeEquals(TEXT("Bearer abc"), TEXT("bearer abc")));
	EXPECT_FALSE(FTeskuHttpHost::ConstantTimeEquals(TEXT("Bearer abc"), TEXT("Bearer abc ")));
	EXPECT_FALSE(FTeskuHttpHost::ConstantTimeEquals(TEXT("a"), TEXT("")));
}
