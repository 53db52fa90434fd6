// Connections: keep-alive, several clients at once, what a handler sees of a request, and how its
// reply is framed on the wire.
#include "Support/HttpServerTestFixture.h"

namespace
{
	using EVerbs = EHttpServerRequestVerbs;

	/** Answers with the request's path and body, counting requests. */
	class FConnectionTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/echo"), EVerbs::VERB_GET | EVerbs::VERB_POST | EVerbs::VERB_PUT | EVerbs::VERB_PATCH | EVerbs::VERB_DELETE | EVerbs::VERB_OPTIONS,
				Handler([this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
				{
					++Handled;
					// Body and path are joined with a bar so that one string proves both: a POST
					// of "a" gives "a|/echo", and a request without a body still gives "|/echo".
					OnComplete(FHttpServerResponse::Create(FString(BodyText(Request)) + TEXT("|") + Request.RelativePath.GetPath(), TEXT("text/plain")));
					return true;
				}));
		}

		// GoogleTest builds a new fixture object for each test, so the count starts at 0 every
		// time.
		int32 Handled = 0;
	};
}

TEST_F(FConnectionTest, OneConnectionServesManyRequestsInTurn)
{
	FTestClient Client(Port);
	for (int Index = 0; Index < 5; ++Index)
	{
		// The body changes with each turn, "n0" to "n4", so a reply left over from an earlier turn
		// fails the comparison.
		const FTestResponse Response = RoundTrip(Client, MakeRequest("POST", "/echo", {}, "n" + std::to_string(Index)));
		EXPECT_EQ(Response.Status, 200);
		EXPECT_EQ(Response.Body, "n" + std::to_string(Index) + "|/echo");
		EXPECT_NE(Response.Header("Connection"), "close");
	}
	EXPECT_FALSE(Client.PeerClosed());
	// Five replies over a single server-side connection show that the socket was reused and not
	// replaced between requests.
	EXPECT_EQ(UE::Testing::NumHttpConnections(Port), 1);
}

TEST_F(FConnectionTest, PipelinedRequestsAreAnsweredInOrder)
{
	FTestClient Client(Port);
	// All three requests go out as one string before any reply is read. HTTP/1.1 replies carry no
	// request id, so order is all that ties them to their requests; the bodies "a", "b" and none
	// make a swap visible.
	Client.Send(MakeRequest("POST", "/echo", {}, "a") + MakeRequest("POST", "/echo", {}, "b") + MakeRequest("GET", "/echo"));
	EXPECT_EQ(Await(Client).Body, "a|/echo");
	EXPECT_EQ(Await(Client).Body, "b|/echo");
	EXPECT_EQ(Await(Client).Body, "|/echo");
}

TEST_F(FConnectionTest, SeveralConnectionsAreServedAtOnce)
{
	constexpr int Count = 6;
	std::vector<std::unique_ptr<FTestClient>> Clients;
	for (int Index = 0; Index < Count; ++Index) { Clients.push_back(std::make_unique<FTestClient>(Port)); }
	// Every client sends before any reply is read; then each sends once more.
	for (int Round = 0; Round < 2; ++Round)
	{
		// The number names both round and client: client 3 sends "3" in the first round and "13"
		// in the second. It stays unique while Count is at most 10.
		for (int Index = 0; Index < Count; ++Index) { Clients[Index]->Send(MakeRequest("POST", "/echo", {}, std::to_string(Round * 10 + Index))); }
		// Replies are read in the reverse of the sending order, so a client's reply must not
		// depend on an earlier client having read its own.
		for (int Index = Count - 1; Index >= 0; --Index)
		{
			EXPECT_EQ(Await(*Clients[Index]).Body, std::to_string(Round * 10 + Index) + "|/echo");
		}
	}
	EXPECT_EQ(Handled, 2 * Count);
	EXPECT_EQ(UE::Testing::NumHttpConnections(Port), Count);
}

TEST_F(FConnectionTest, ConnectionCloseAndHttp10AreHonoured)
{
	FTestClient Closing(Port);
	const FTestResponse Response = RoundTrip(Closing, MakeRequest("GET", "/echo", {"Connection: close"}));
	EXPECT_EQ(Response.Status, 200);
	EXPECT_EQ(Response.Header("Connection"), "close");
	// The header only announces the close; this checks that the socket really goes down.
	EXPECT_TRUE(AwaitClosed(Closing));

	FTestClient Old(Port);
	// Written by hand because the version matters here: HTTP/1.0 needs no Host header, and without
	// a keep-alive request its connection ends after one reply.
	Old.Send("GET /echo HTTP/1.0\r\n\r\n");
	const FTestResponse OldResponse = Await(Old);
	EXPECT_EQ(OldResponse.Status, 200);
	EXPECT_EQ(OldResponse.Body, "|/echo");
	EXPECT_TRUE(AwaitClosed(Old));

	FTestClient OldKeepAlive(Port);
	EXPECT_EQ(RoundTrip(OldKeepAlive, "GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").Header("Connection"), "keep-alive");
	// A second round trip on the same client shows that the keep-alive promised in the first reply
	// is kept.
	EXPECT_EQ(RoundTrip(OldKeepAlive, "GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").Status, 200);
}

TEST_F(FHttpServerTest, HandlersSeeVerbHeadersBodyAndPeerOfTheRequest)
{
	FHttpServerRequest Seen;
	Bind(TEXT("/look"), EHttpServerRequestVerbs::VERB_PATCH, Handler([&Seen](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		// The request is copied out before the reply is handed over, so once the client has its
		// reply, Seen is complete and can be checked outside the handler.
		Seen = Request;
		OnComplete(FHttpServerResponse::Ok());
		return true;
	}));

	// The explicit length keeps the zero byte inside the string; without it the text would end
	// after "bin". The last byte, 0xff, is not valid UTF-8, so the body has to pass through as raw
	// bytes.
	const std::string Body("bin\0ary\xff", 8);
	FTestClient Client(Port);
	const FTestResponse Response = RoundTrip(Client, MakeRequest("PATCH", "/look?k=v", {"X-Multi: one", "x-multi: two", "Authorization:   Bearer abc  ", "Empty:"}, Body));
	EXPECT_EQ(Response.Status, 200);
	EXPECT_EQ(Response.Body, "");

	EXPECT_EQ(Seen.Verb, EHttpServerRequestVerbs::VERB_PATCH);
	// The query is split off the path: "/look?k=v" arrives as path "/look" and parameter k with
	// value "v".
	EXPECT_EQ(Utf8(Seen.RelativePath.GetPath()), "/look");
	EXPECT_EQ(Utf8(Seen.QueryParams.FindRef(TEXT("k"))), "v");
	EXPECT_EQ(BodyText(Seen), Body);
	// An assertion that ends the test, because the lookups by index below need the key to exist.
	ASSERT_TRUE(Seen.Headers.Contains(TEXT("X-MULTI")));
	// Names that differ only in case share one entry, which keeps both values in the order they
	// arrived.
	EXPECT_EQ(Seen.Headers[TEXT("X-Multi")], (TArray<FString>{TEXT("one"), TEXT("two")}));
	// Blanks around the value are trimmed, while the one between "Bearer" and "abc" stays.
	EXPECT_EQ(Utf8(Seen.Headers[TEXT("authorization")][0]), "Bearer abc");
	ASSERT_TRUE(Seen.Headers.Contains(TEXT("Empty")));
	EXPECT_EQ(Utf8(Seen.Headers[TEXT("Empty")][0]), "");
	EXPECT_EQ(Utf8(Seen.Headers[TEXT("Host")][0]), "127.0.0.1");
	ASSERT_TRUE(Seen.PeerAddress.IsValid());
	EXPECT_EQ(Utf8(Seen.PeerAddress->ToString(false)), "127.0.0.1");
	// The client's port is not known in advance, so it is only checked to be non-zero and then
	// used to build the expected address text.
	EXPECT_NE(Seen.PeerAddress->GetPort(), 0u);
	EXPECT_EQ(Utf8(Seen.PeerAddress->ToString(true)), "127.0.0.1:" + std::to_string(Seen.PeerAddress->GetPort()));
}

TEST_F(FHttpServerTest, ChunkedBodiesArriveWhole)
{
	FString Seen;
	Bind(TEXT("/up"), EHttpServerRequestVerbs::VERB_POST, Handler([&Seen](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		Seen = FString(BodyText(Request));
		OnComplete(FHttpServerResponse::Ok());
		return true;
	}));
	FTestClient Client(Port);
	// Two chunks of 5 and 6 bytes, then the zero-length chunk that ends the body. The handler must
	// see the 11 bytes joined, without the size lines.
	EXPECT_EQ(RoundTrip(Client, "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n").Status, 200);
	EXPECT_EQ(Utf8(Seen), "hello world");
}

TEST_F(FHttpServerTest, TheServerFramesRepliesItselfAndDropsUnsafeHeaders)
{
	Bind(TEXT("/reply"), EHttpServerRequestVerbs::VERB_GET, Handler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		TUniquePtr<FHttpServerResponse> Response = FHttpServerResponse::Create(TEXT("four"), TEXT("text/plain"));
		Response->Code = (EHttpServerResponseCodes)422;
		// If this length reached the wire, the client would wait for 995 bytes that never come
		// after "four". The server's own count, 4, must replace it.
		Response->Headers.Add(TEXT("Content-Length"), TArray<FString>{TEXT("999")});
		Response->Headers.Add(TEXT("Transfer-Encoding"), TArray<FString>{TEXT("chunked")});
		// Written as it stands, the line break would start a second header. The checks below want
		// neither X-Split nor Set-Cookie, so the whole header is left out, not cut at the break.
		Response->Headers.Add(TEXT("X-Split"), TArray<FString>{TEXT("a\r\nSet-Cookie: injected")});
		// A header name may not contain a space, so this one is dropped too.
		Response->Headers.Add(TEXT("Bad Name"), TArray<FString>{TEXT("v")});
		// Two values become two header lines, not one joined line.
		Response->Headers.Add(TEXT("X-Twice"), TArray<FString>{TEXT("1"), TEXT("2")});
		Response->Headers.Add(TEXT("Cache-Control"), TArray<FString>{TEXT("no-store")});
		OnComplete(MoveTemp(Response));
		return true;
	}));
	FTestClient Client(Port);
	const FTestResponse Response = RoundTrip(Client, MakeRequest("GET", "/reply"));
	EXPECT_EQ(Response.Status, 422);
	EXPECT_EQ(Response.Body, "four");
	EXPECT_EQ(Response.Header("Content-Length"), "4");
	EXPECT_EQ(Response.CountHeader("Content-Length"), 1);
	EXPECT_EQ(Response.CountHeader("Transfer-Encoding"), 0);
	EXPECT_EQ(Response.CountHeader("X-Split"), 0);
	EXPECT_EQ(Response.CountHeader("Set-Cookie"), 0);
	EXPECT_EQ(Response.CountHeader("Bad Name"), 0);
	EXPECT_EQ(Response.CountHeader("X-Twice"), 2);
	EXPECT_EQ(Response.Header("Cache-Control"), "no-store");
	EXPECT_EQ(Response.Header("Content-Type"), "text/plain");
	// The connection is still in step: the next reply parses.
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/reply")).Status, 422);
}

TEST_F(FHttpServerTest, StatusesWithoutBodyAndInvalidStatusesAreWrittenSafely)
{
	// The handler captures this by reference, so the test picks the status of the next reply by
	// assigning it before the request.
	EHttpServerResponseCodes Next = EHttpServerResponseCodes::NoContent;
	Bind(TEXT("/status"), EHttpServerRequestVerbs::VERB_GET, Handler([&Next](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		TUniquePtr<FHttpServerResponse> Response = FHttpServerResponse::Create(TEXT("dropped"), TEXT("text/plain"));
		Response->Code = Next;
		OnComplete(MoveTemp(Response));
		return true;
	}));
	FTestClient Client(Port);
	FTestResponse Response = RoundTrip(Client, MakeRequest("GET", "/status"));
	EXPECT_EQ(Response.Status, 204);
	EXPECT_EQ(Response.Body, "");
	// A 204 has no body, and HTTP allows no Content-Length on it either.
	EXPECT_EQ(Response.CountHeader("Content-Length"), 0);

	// None of these can stand as the final status of a reply, so each comes out as a 500 that
	// names the problem. All go over the same connection, where a badly framed reply would spoil
	// the next one.
	for (const EHttpServerResponseCodes Invalid : {EHttpServerResponseCodes::Unknown, EHttpServerResponseCodes::Continue, (EHttpServerResponseCodes)1000})
	{
		Next = Invalid;
		Response = RoundTrip(Client, MakeRequest("GET", "/status"));
		EXPECT_EQ(Response.Status, 500);
		EXPECT_NE(Response.Body.find("bad_status"), std::string::npos);
	}
	Next = EHttpServerResponseCodes::Ok;
	// The same text now arrives, so it was the status that suppressed it before.
	EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/status")).Body, "dropped");
}

TEST_F(FHttpServerTest, UnservedMethodsAndUnreadableRequestsAreRefusedAndClosed)
{
	int32 Calls = 0;
	Bind(TEXT("/"), EHttpServerRequestVerbs::VERB_GET, Handler([&Calls](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		++Calls;
		OnComplete(FHttpServerResponse::Ok());
		return true;
	}));
	struct FCase
	{
		std::string Text;
		int Status;
	};
	const FCase Cases[] = {
		{"HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
		{"TRACE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
		{"GET http://example.com/ HTTP/1.1\r\nHost: x\r\n\r\n", 400},
		{"GET / HTTP/1.1\r\nBroken header line\r\n\r\n", 400},
		{"GET / HTTP/2.0\r\n\r\n", 400},
		{"POST / HTTP/1.1\r\nContent-Length: nope\r\n\r\n", 400},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Text);
		// Each case needs its own client, since the server closes the connection after refusing.
		FTestClient Client(Port);
		const FTestResponse Response = RoundTrip(Client, Case.Text);
		EXPECT_EQ(Response.Status, Case.Status);
		// The refusal has no body, which also suits HEAD, whose reply may not carry one.
		if (Case.Status == 405) { EXPECT_EQ(Response.Header("Content-Length"), "0"); }
		EXPECT_TRUE(AwaitClosed(Client));
	}
	// The path "/" is bound, so a count of 0 shows that the refusals came before any handler ran.
	EXPECT_EQ(Calls, 0);
}
