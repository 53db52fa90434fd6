// The host's request checks over real loopback sockets: what is refused, in which order, with
// which reply; and what passes on to the routes.
#include <gtest/gtest.h>

#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Testing/HttpServerTesting.h"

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
		{"lan host", "GET", {"Host: 192.168.1.20:{port}", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"ipv6 without brackets", "GET", {"Host: ::1", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"rebinding name", "GET", {"Host: localhost.evil.example", Bearer}, NoBody, 403, "forbidden", "Host must be 127.0.0.1 or localhost."},
		{"LOCALHOST with port", "GET", {"Host: LOCALHOST:{port}", Bearer}, NoBody, 200, "", ""},
		{"localhost", "GET", {"Host: localhost", Bearer}, NoBody, 200, "", ""},
		{"bracketed ipv6", "GET", {"Host: [::1]:{port}", Bearer}, NoBody, 200, "", ""},
		{"no host header", "GET", {Bearer}, NoBody, 200, "", ""},
		{"options before the token", "OPTIONS", {Local}, NoBody, 405, "not_allowed", "CORS is not supported."},
		{"no token", "GET", {Local}, NoBody, 401, "unauthorized", "A valid bearer token is required."},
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
	};
	for (const TPair<const TCHAR*, bool>& Host : Hosts)
	{
		EXPECT_EQ(FTeskuHttpHost::IsLocalHost(Host.Key), Host.Value) << Utf8(Host.Key);
	}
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
