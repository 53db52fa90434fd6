// "Expect: 100-continue" and the header and body caps of the server.
#include "Support/HttpServerTestFixture.h"

namespace
{
	// Exercises the server's size limits over real connections, with /up as the one route, which
	// answers with the byte count of the body it got. SendAll queues a whole request on a client
	// and then Await pumps engine loop and client together until a reply or a close. Refusals go
	// through ExpectTooLarge, while Handled tells whether the route's handler ran at all, so a
	// refused request must leave it unchanged.
	class FLimitsTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			// The base set-up has to come first: it creates the Router that Bind uses.
			FHttpServerTest::SetUp();
			Bind(TEXT("/up"), EHttpServerRequestVerbs::VERB_POST | EHttpServerRequestVerbs::VERB_GET, Handler([this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
			{
				++Handled;
				OnComplete(FHttpServerResponse::Create(FString::Printf(TEXT("%d"), Request.Body.Num()), TEXT("text/plain")));
				return true;
			}));
		}

		/** Sends everything, pumping, and waits for the reply. */
		FTestResponse SendAll(FTestClient& Client, std::string Text, double TimeoutSeconds = 20.0)
		{
			Client.Send(MoveTemp(Text));
			return Await(Client, TimeoutSeconds);
		}

		static void ExpectTooLarge(const FTestResponse& Response)
		{
			EXPECT_EQ(Response.Status, 413);
			EXPECT_EQ(Response.Header("Connection"), "close");
			EXPECT_NE(Response.Body.find("request_too_large"), std::string::npos);
		}

		int32 Handled = 0;
	};
}

TEST_F(FLimitsTest, AnExpectingClientIsToldToContinueThenSendsItsBody)
{
	FTestClient Client(Port);
	Client.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
	const FTestResponse Interim = Await(Client);
	EXPECT_EQ(Interim.Status, 100);
	// Still zero, so the 100 was sent before the handler ran.
	EXPECT_EQ(Handled, 0);

	Client.Send("hello");
	const FTestResponse Final = Await(Client);
	EXPECT_EQ(Final.Status, 200);
	EXPECT_EQ(Final.Body, "5");

	// A body sent without waiting for the interim reply is fine too.
	Client.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-Continue\r\n\r\nhi");
	FTestResponse Next = Await(Client);
	// TakeResponse returns an interim 100 as a reply of its own, so the final one may need a
	// second Await.
	if (Next.Status == 100) { Next = Await(Client); }
	EXPECT_EQ(Next.Body, "2");
}

TEST_F(FLimitsTest, AnExpectingClientWithTooLargeABodyIsRefusedBeforeSendingIt)
{
	FTestClient Client(Port);
	Client.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(UE::HttpServer::MaxRequestBodyBytes + 1) + "\r\nExpect: 100-continue\r\n\r\n");
	ExpectTooLarge(Await(Client));
	EXPECT_TRUE(AwaitClosed(Client));
	EXPECT_EQ(Handled, 0);
}

TEST_F(FLimitsTest, HeadersBeyondTheCapAreRefused)
{
	const std::string Filler(1000, 'a');
	std::vector<std::string> Headers;
	// The filler values alone add up to at least the cap, and names and line ends push past it: a
	// cap of 2500 would give three headers, 3000 bytes of filler.
	for (int Index = 0; Index * 1000 < UE::HttpServer::MaxRequestHeaderBytes; ++Index) { Headers.push_back("X-Fill-" + std::to_string(Index) + ": " + Filler); }

	FTestClient Client(Port);
	ExpectTooLarge(SendAll(Client, MakeRequest("GET", "/up", Headers)));
	EXPECT_TRUE(AwaitClosed(Client));

	// Well under the cap passes.
	Headers.resize(40);
	// The refused connection is closed, so this needs a new one. Its 40 lines come to roughly 40
	// KB.
	FTestClient Under(Port);
	EXPECT_EQ(SendAll(Under, MakeRequest("GET", "/up", Headers)).Status, 200);
	EXPECT_EQ(Handled, 1);
}

TEST_F(FLimitsTest, ABodyAtTheCapPassesAndOneByteMoreIsRefused)
{
	const size_t Cap = (size_t)UE::HttpServer::MaxRequestBodyBytes;
	FTestClient AtCap(Port);
	const FTestResponse Accepted = SendAll(AtCap, MakeRequest("POST", "/up", {}, std::string(Cap, 'x')));
	EXPECT_EQ(Accepted.Status, 200);
	EXPECT_EQ(Accepted.Body, std::to_string(Cap));

	// The refusal comes from the declared length; the client still sends its body and must read the
	// refusal rather than a reset connection.
	FTestClient Over(Port);
	ExpectTooLarge(SendAll(Over, MakeRequest("POST", "/up", {}, std::string(Cap + 1, 'x'))));
	EXPECT_EQ(Handled, 1);
}

TEST_F(FLimitsTest, AChunkedBodyGrowingPastTheCapIsRefused)
{
	const std::string Chunk(1024 * 1024, 'y');
	char Size[16];
	snprintf(Size, sizeof(Size), "%zx", Chunk.size());
	std::string Text = "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
	// Running while Sent is still equal to the cap makes the total exceed it: a 4 MiB cap would
	// give five 1 MiB chunks, each headed by its size in hex, 100000.
	for (int64 Sent = 0; Sent <= UE::HttpServer::MaxRequestBodyBytes; Sent += (int64)Chunk.size()) { Text += std::string(Size) + "\r\n" + Chunk + "\r\n"; }
	Text += "0\r\n\r\n";

	FTestClient Client(Port);
	ExpectTooLarge(SendAll(Client, Text));
	EXPECT_EQ(Handled, 0);
}
