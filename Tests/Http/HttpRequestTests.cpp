// Requests of the HTTP module as the server sees them, and the answers as the caller sees them.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "FakeCompression.h"
#include "FakeService.h"
#include "HttpTestHelpers.h"
#include "TeskuTestHelpers.h"
#include "TlsTestServer.h"

namespace
{
	// Starts a fresh fake server for each test, so what it has seen belongs to that test alone.
	// Url puts the server's address in front of a path, as its port is known only after Start.
	class HttpRequest : public testing::Test
	{
	protected:
		void SetUp() override { ASSERT_NE(Service.Start(), 0); }
		FString Url(const std::string& Path) const { return FString(Service.Url(Path)); }

		FFakeService Service;
	};
}

TEST_F(HttpRequest, AnswersStatusHeadersAndBodyOnTheHttpThread)
{
	Service.Route("GET", "/hello", FFakeResponse::Text(201, "hi there").WithHeader("X-One", "a"));
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/hello?x=1"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());

	EXPECT_TRUE(Call.bConnected);
	// With no policy given, the completion runs on the HTTP thread, so a delegate that touches
	// game-thread state needs CompleteOnGameThread.
	EXPECT_FALSE(Call.bCompletedOnGameThread);
	EXPECT_EQ(Call.Request->GetStatus(), EHttpRequestStatus::Succeeded);
	EXPECT_EQ(Call.Request->GetFailureReason(), EHttpFailureReason::None);
	ASSERT_TRUE(Call.Response.IsValid());
	EXPECT_EQ(Call.Response->GetResponseCode(), 201);
	EXPECT_EQ(ContentOf(Call.Response), "hi there");
	EXPECT_EQ(Utf8(Call.Response->GetContentAsString()), "hi there");
	// The header was sent as X-One: the lookup ignores case, while GetAllHeaders below gives the
	// name as it was sent.
	EXPECT_EQ(Utf8(Call.Response->GetHeader(TEXT("x-one"))), "a");
	EXPECT_EQ(Call.Response->GetContentLength(), 8u);
	const TArray<FString> Lines = Call.Response->GetAllHeaders();
	EXPECT_TRUE(Lines.Contains(FString(TEXT("X-One: a"))));
	EXPECT_TRUE(Lines.Contains(FString(TEXT("Content-Length: 8"))));
	// Taken from the query of the request's own URL, not from anything the server answered.
	EXPECT_EQ(Utf8(Call.Response->GetURLParameter(TEXT("x"))), "1");

	const std::vector<FFakeRequest> Seen = Service.Requests();
	ASSERT_EQ(Seen.size(), 1u);
	EXPECT_EQ(Seen[0].Verb, "GET");
	EXPECT_EQ(Seen[0].Target, "/hello?x=1");
	// Nothing is asked for that the caller did not ask for: no compression, no content types.
	EXPECT_FALSE(Seen[0].HasHeader("Accept-Encoding"));
	EXPECT_FALSE(Seen[0].HasHeader("Accept"));
	EXPECT_FALSE(Seen[0].HasHeader("Authorization"));
}

TEST_F(HttpRequest, SendsVerbsBodiesAndOnlyTheGivenHeaders)
{
	Service.Route("*", "/echo", FFakeResponse::Text(200, "ok"));
	struct FCase
	{
		const TCHAR* Verb;
		std::string Body;
		const char* ExpectedVerb;
		// An empty string means that no Content-Length is expected, unlike "0", which must really
		// be sent.
		const char* ExpectedLength;
	};
	// PATCH without a body still announces a length of 0, while DELETE and GET announce none. The
	// lower-case "put" must reach the server as PUT. Its body starts with a zero byte, so the
	// string is built with its length of 3; from the literal alone it would be empty.
	const FCase Cases[] = {
		{TEXT("POST"), "{\"a\":1}", "POST", "7"},
		{TEXT("put"), std::string("\x00\x01\x02", 3), "PUT", "3"},
		{TEXT("PATCH"), "", "PATCH", "0"},
		{TEXT("DELETE"), "", "DELETE", ""},
		{TEXT("GET"), "", "GET", ""},
	};
	for (const FCase& Case : Cases)
	{
		// One server serves all cases, and the check for exactly one request below holds only if
		// the earlier ones are forgotten.
		Service.ClearRequests();
		FRecordedRequest Call;
		Call.Request->SetVerb(Case.Verb);
		Call.Request->SetURL(Url("/echo"));
		Call.Request->SetHeader(TEXT("X-Custom"), TEXT("v"));
		// For an empty body SetContent is not called at all, so these cases show what a request
		// does whose content was never set.
		if (!Case.Body.empty())
		{
			TArray<uint8> Bytes;
			Bytes.Append(reinterpret_cast<const uint8*>(Case.Body.data()), (int32)Case.Body.size());
			Call.Request->SetContent(MoveTemp(Bytes));
		}
		ASSERT_TRUE(Call.Request->ProcessRequest());
		ASSERT_TRUE(Call.Wait()) << Case.ExpectedVerb;
		const std::vector<FFakeRequest> Seen = Service.Requests();
		ASSERT_EQ(Seen.size(), 1u);
		EXPECT_EQ(Seen[0].Verb, Case.ExpectedVerb);
		EXPECT_EQ(Seen[0].Body, Case.Body) << Case.ExpectedVerb;
		EXPECT_EQ(Seen[0].Header("Content-Length"), Case.ExpectedLength) << Case.ExpectedVerb;
		EXPECT_EQ(Seen[0].Header("X-Custom"), "v");
		// The module does not guess a content type for the body; a caller whose server needs one
		// must set it.
		EXPECT_FALSE(Seen[0].HasHeader("Content-Type")) << Case.ExpectedVerb;
		EXPECT_FALSE(Seen[0].HasHeader("Expect"));
	}
}

TEST_F(HttpRequest, LeavesCompressedBodiesAsTheyCame)
{
	const std::string Packed = FakeCompression::Gzip("hello hello hello");
	Service.Route("GET", "/packed", FFakeResponse::Bytes(Packed).WithHeader("Content-Encoding", "gzip"));
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/packed"));
	Call.Request->SetHeader(TEXT("Accept-Encoding"), TEXT("gzip"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	// Compared with the packed bytes, not the text: a caller who asks for gzip has to unpack the
	// answer itself.
	EXPECT_EQ(ContentOf(Call.Response), Packed);
}

TEST_F(HttpRequest, RefusesAnythingButHttpAndHttps)
{
	// Other schemes, an empty address and one with no scheme at all are refused alike.
	for (const TCHAR* Address : {TEXT("ftp://127.0.0.1/x"), TEXT("file:///etc/passwd"), TEXT("gopher://127.0.0.1/"), TEXT(""), TEXT("127.0.0.1/x")})
	{
		FRecordedRequest Call;
		Call.Request->SetURL(Address);
		EXPECT_FALSE(Call.Request->ProcessRequest()) << Utf8(Address);
		EXPECT_EQ(Call.Request->GetStatus(), EHttpRequestStatus::Failed);
		// The false from ProcessRequest is the only notice a caller gets here. This differs from
		// cancelling a request before its start, which does complete.
		EXPECT_FALSE(Call.Wait(0.05)) << "no completion for a refused request";
	}
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(HttpRequest, FollowsRedirectsOnlyWhenAskedAndOnlyToHttp)
{
	Service.Route("GET", "/moved", FFakeResponse::Text(302, "").WithHeader("Location", Service.Url("/target")));
	Service.Route("GET", "/target", FFakeResponse::Text(200, "arrived"));
	Service.Route("GET", "/to-file", FFakeResponse::Text(302, "").WithHeader("Location", "file:///etc/passwd"));

	FRecordedRequest Plain;
	Plain.Request->SetURL(Url("/moved"));
	ASSERT_TRUE(Plain.Request->ProcessRequest());
	ASSERT_TRUE(Plain.Wait());
	// Without the option the 302 is an ordinary answer, handed to the caller with its Location not
	// visited.
	EXPECT_EQ(Plain.Response->GetResponseCode(), 302);
	EXPECT_EQ(Service.Count("GET", "/target"), 0u);

	FRecordedRequest Following;
	Following.Request->SetURL(Url("/moved"));
	Following.Request->SetOption(FName(HttpRequestOptions::FollowRedirects), TEXT("true"));
	ASSERT_TRUE(Following.Request->ProcessRequest());
	ASSERT_TRUE(Following.Wait());
	EXPECT_EQ(Following.Response->GetResponseCode(), 200);
	EXPECT_EQ(ContentOf(Following.Response), "arrived");
	// After a redirect the effective URL is where the answer came from, while GetURL stays at the
	// address first asked for.
	EXPECT_EQ(Utf8(Following.Response->GetEffectiveURL()), Service.Url("/target"));
	EXPECT_EQ(Utf8(Following.Response->GetURL()), Service.Url("/moved"));

	FRecordedRequest ToFile;
	ToFile.Request->SetURL(Url("/to-file"));
	ToFile.Request->SetOption(FName(HttpRequestOptions::FollowRedirects), TEXT("true"));
	ASSERT_TRUE(ToFile.Request->ProcessRequest());
	ASSERT_TRUE(ToFile.Wait());
	// The redirect to a file fails the whole request; the caller gets neither the file nor a
	// successful 302.
	EXPECT_FALSE(ToFile.bConnected);
	EXPECT_EQ(ToFile.Request->GetStatus(), EHttpRequestStatus::Failed);
}

TEST_F(HttpRequest, RefusesHeadersThatWouldSplitTheRequest)
{
	Service.Route("GET", "/h", FFakeResponse::Text(200, "ok"));
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/h"));
	Call.Request->SetHeader(TEXT("X-Good"), TEXT("fine"));
	// The line break would end this header and start another in the request text. The next call
	// tries the same through the name.
	Call.Request->SetHeader(TEXT("X-Bad"), TEXT("a\r\nX-Injected: 1"));
	Call.Request->SetHeader(TEXT("X-Evil\nX-Injected"), TEXT("2"));
	// Both bad headers are dropped as they are set, without an error, so only X-Good is left. The
	// request itself still goes out.
	EXPECT_EQ(Call.Request->GetAllHeaders().Num(), 1);
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	const FFakeRequest Seen = Service.Requests().at(0);
	EXPECT_EQ(Seen.Header("X-Good"), "fine");
	EXPECT_FALSE(Seen.HasHeader("X-Bad"));
	EXPECT_FALSE(Seen.HasHeader("X-Injected"));
}

TEST_F(HttpRequest, SettingsFreezeOnceProcessing)
{
	// The delay keeps the request running while the calls below try to change it.
	Service.Route("GET", "/slow", FFakeResponse::Text(200, "ok").WithDelay(0.2));
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/slow"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	// Ignored without a sign to the caller: the setters report nothing, and only the second
	// ProcessRequest returns false.
	Call.Request->SetURL(Url("/elsewhere"));
	Call.Request->SetHeader(TEXT("X-Late"), TEXT("1"));
	EXPECT_FALSE(Call.Request->ProcessRequest()) << "a request runs once";
	ASSERT_TRUE(Call.Wait());
	EXPECT_EQ(Utf8(Call.Request->GetURL()), Service.Url("/slow"));
	const FFakeRequest Seen = Service.Requests().at(0);
	EXPECT_EQ(Seen.Path, "/slow");
	EXPECT_FALSE(Seen.HasHeader("X-Late"));
}

TEST_F(HttpRequest, ConnectionFailuresCompleteUnconnected)
{
	struct FCase
	{
		const char* Name;
		FFakeResponse Response;
		EHttpFailureReason Reason;
	};
	// The status and 100 of the 1000 announced bytes arrive before the connection closes. A body
	// cut short counts as a failed request, not as a shorter answer.
	const FCase Cases[] = {
		{"body cut short", FFakeResponse::Text(200, std::string(1000, 'x')).ClosingAfter(100), EHttpFailureReason::ConnectionError},
	};
	for (const FCase& Case : Cases)
	{
		// A queued answer needs no route, which is why /any works without one.
		Service.Enqueue(Case.Response);
		FRecordedRequest Call;
		Call.Request->SetURL(Url("/any"));
		ASSERT_TRUE(Call.Request->ProcessRequest());
		ASSERT_TRUE(Call.Wait()) << Case.Name;
		EXPECT_FALSE(Call.bConnected) << Case.Name;
		EXPECT_EQ(Call.Request->GetStatus(), EHttpRequestStatus::Failed) << Case.Name;
		EXPECT_EQ(Call.Request->GetFailureReason(), Case.Reason) << Case.Name;
	}

	// Taken before the stop, so the request goes to a port whose listener has just gone and the
	// connection is refused.
	const uint16_t ClosedPort = Service.Port();
	Service.Stop();
	FRecordedRequest Refused;
	Refused.Request->SetURL(FString(std::string("http://127.0.0.1:") + std::to_string(ClosedPort) + "/x"));
	ASSERT_TRUE(Refused.Request->ProcessRequest());
	ASSERT_TRUE(Refused.Wait());
	EXPECT_FALSE(Refused.bConnected);
	EXPECT_EQ(Refused.Request->GetFailureReason(), EHttpFailureReason::ConnectionError);
	// Nothing was received, so there is no response object. Delegates must check it before use.
	EXPECT_FALSE(Refused.Response.IsValid());
}

TEST_F(HttpRequest, CloseDelimitedBodiesArriveWhole)
{
	Service.Route("GET", "/until-close", FFakeResponse::Text(200, "all of it").WithoutContentLength());
	FRecordedRequest Call;
	Call.Request->SetURL(Url("/until-close"));
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	EXPECT_TRUE(Call.bConnected);
	EXPECT_EQ(ContentOf(Call.Response), "all of it");
	// The close of the connection marks the end of this body, and with no Content-Length sent the
	// length reads 0 although 9 bytes arrived. Measure the content itself when its size matters.
	EXPECT_EQ(Call.Response->GetContentLength(), 0u);
}

TEST(HttpTls, RefusesAServerTheSystemDoesNotTrust)
{
	FTlsTestServer Server;
	const uint16_t Port = Server.Start();
	ASSERT_NE(Port, 0);
	FRecordedRequest Call;
	Call.Request->SetURL(FString(std::string("https://127.0.0.1:") + std::to_string(Port) + "/"));
	// Starting succeeds, because the certificate is seen only once the connection is being made.
	// The refusal comes through the completion.
	ASSERT_TRUE(Call.Request->ProcessRequest());
	ASSERT_TRUE(Call.Wait());
	EXPECT_FALSE(Call.bConnected);
	// The same reason as for a refused connection, so it does not tell a caller that the
	// certificate was at fault.
	EXPECT_EQ(Call.Request->GetFailureReason(), EHttpFailureReason::ConnectionError);
	// The client broke off during the handshake, before any part of the HTTP request could be
	// sent.
	EXPECT_EQ(Server.CompletedHandshakes(), 0);
}
