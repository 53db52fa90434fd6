// What the server does against clients that hold sockets or send slowly: time-outs for idle
// connections, slow headers and slow bodies (driven by the clock seam), the per-port connection
// cap, checks on the headers that refuse a request before its body is read, the per-port body
// cap, and the Host rules of HTTP/1.1.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include "Support/HttpServerTestFixture.h"
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"

namespace
{
	using EVerbs = EHttpServerRequestVerbs;

	class FHardeningTest : public FHttpServerTest
	{
	protected:
		void SetUp() override
		{
			FHttpServerTest::SetUp();
			Bind(TEXT("/up"), EVerbs::VERB_GET | EVerbs::VERB_POST, Handler([this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
			{
				++Handled;
				OnComplete(FHttpServerResponse::Create(FString::Printf(TEXT("%d"), Request.Body.Num()), TEXT("text/plain")));
				return true;
			}));
		}

		/** Pumps a while so the server reads what has arrived. */
		static void Settle(FTestClient& Client)
		{
			for (int32 Pass = 0; Pass < 20; ++Pass)
			{
				Client.Pump();
				UE::Testing::PumpOnce();
			}
		}

		int32 Handled = 0;
	};
}

TEST_F(FHardeningTest, IdleSlowHeaderAndSlowBodyConnectionsRunOutOfTime)
{
	// A connection no request has passed the checks on yet has a short time for its first
	// headers, idle or not; after a request passed, the usual times hold.
	const struct
	{
		const char* Name;
		bool bChecked;
		std::string Sent;
		double Wait;
		int Status;
	} Cases[] = {
		{"idle", true, "", UE::HttpServer::IdleTimeoutSeconds, 0},
		{"slow headers", true, "GET /up HTTP/1.1\r\nHost: x\r\nX-Slow: ", UE::HttpServer::HeaderTimeoutSeconds, 408},
		{"slow body", false, "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly a part", UE::HttpServer::BodyTimeoutSeconds, 408},
		{"new and idle", false, "", UE::HttpServer::UncheckedHeaderTimeoutSeconds, 0},
		{"new with slow headers", false, "GET /up HTTP/1.1\r\nHost: x\r\nX-Slow: ", UE::HttpServer::UncheckedHeaderTimeoutSeconds, 408},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTestClient Client(Port);
		if (Case.bChecked) { ASSERT_EQ(RoundTrip(Client, MakeRequest("GET", "/up")).Status, 200); }
		Client.Send(Case.Sent);
		Settle(Client);
		// Just before the limit the connection is still open.
		UE::Testing::AdvanceMonotonicClock(Case.Wait - 1.0);
		Settle(Client);
		EXPECT_FALSE(Client.PeerClosed());
		UE::Testing::AdvanceMonotonicClock(2.0);
		if (Case.Status != 0) { EXPECT_EQ(Await(Client).Status, Case.Status); }
		EXPECT_TRUE(AwaitClosed(Client));
	}
	EXPECT_EQ(Handled, 2);

	// A request that keeps coming in time is served.
	FTestClient Steady(Port);
	Steady.Send("GET /up HTTP/1.1\r\nHost: x\r\n");
	Settle(Steady);
	UE::Testing::AdvanceMonotonicClock(UE::HttpServer::UncheckedHeaderTimeoutSeconds / 2);
	Steady.Send("\r\n");
	EXPECT_EQ(Await(Steady).Status, 200);
}

TEST_F(FHardeningTest, HeadersSentInSmallPiecesStillMeetTheCap)
{
	const std::string Filler(1000, 'a');
	std::string Text = "GET /up HTTP/1.1\r\nHost: x\r\n";
	for (int Index = 0; Index * 1000 < UE::HttpServer::MaxRequestHeaderBytes + 4000; ++Index) { Text += "X-Fill-" + std::to_string(Index) + ": " + Filler + "\r\n"; }
	Text += "\r\n";
	FTestClient Client(Port);
	for (size_t At = 0; At < Text.size() && !Client.PeerClosed(); At += 700)
	{
		Client.Send(Text.substr(At, 700));
		Settle(Client);
	}
	EXPECT_EQ(Await(Client).Status, 413);
	EXPECT_EQ(Handled, 0);
}

TEST_F(FHardeningTest, PastTheConnectionCapTheOldestIdleConnectionGoesFirst)
{
	// Callers that were served fill the port and keep their connections open.
	std::vector<std::unique_ptr<FTestClient>> Idle;
	for (int32 Index = 0; Index < UE::HttpServer::MaxConnectionsPerPort; ++Index)
	{
		Idle.push_back(std::make_unique<FTestClient>(Port));
		ASSERT_EQ(RoundTrip(*Idle.back(), MakeRequest("GET", "/up")).Status, 200);
	}
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return UE::Testing::NumHttpConnections(Port) == UE::HttpServer::MaxConnectionsPerPort; }, 30.0));

	// One more: the first idle connection is closed for it, and it is served.
	FTestClient Newest(Port);
	EXPECT_EQ(RoundTrip(Newest, MakeRequest("GET", "/up")).Status, 200);
	EXPECT_TRUE(AwaitClosed(*Idle.front()));
	EXPECT_FALSE(Idle.back()->PeerClosed());
	EXPECT_LE(UE::Testing::NumHttpConnections(Port), UE::HttpServer::MaxConnectionsPerPort);
}

TEST_F(FHardeningTest, SocketsThatNeverPassTheChecksHaveTheirOwnSmallBudget)
{
	const FDelegateHandle Check = Router->RegisterRequestHeaderPreprocessor(Handler([](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		if (Request.Headers.Contains(TEXT("X-Let-In"))) { return false; }
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("denied"), TEXT("No.")));
		return true;
	}));
	const std::string LetIn = MakeRequest("GET", "/up", {"X-Let-In: 1"});
	FTestClient Kept(Port);
	ASSERT_EQ(RoundTrip(Kept, LetIn).Status, 200);

	// Many more strangers than their budget, each sending headers that never end.
	std::vector<std::unique_ptr<FTestClient>> Strangers;
	for (int32 Index = 0; Index < UE::HttpServer::MaxUncheckedConnectionsPerPort * 3; ++Index)
	{
		Strangers.push_back(std::make_unique<FTestClient>(Port));
		Strangers.back()->Send("GET /up HTTP/1.1\r\nHost: x\r\nX-Never-");
		if (Index % 16 == 15) { Settle(*Strangers.back()); }
	}
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return UE::Testing::NumHttpConnections(Port) <= UE::HttpServer::MaxUncheckedConnectionsPerPort + 1; }, 30.0));
	Settle(*Strangers.back());
	// The oldest strangers went; the newest and the caller that was let in stay.
	EXPECT_TRUE(AwaitClosed(*Strangers.front()));
	EXPECT_FALSE(Strangers.back()->PeerClosed());
	Kept.Pump();
	EXPECT_FALSE(Kept.PeerClosed());
	EXPECT_EQ(RoundTrip(Kept, LetIn).Status, 200);
	FTestClient Newcomer(Port);
	EXPECT_EQ(RoundTrip(Newcomer, LetIn).Status, 200);
	Router->UnregisterRequestHeaderPreprocessor(Check);
}

TEST_F(FHardeningTest, OutOfDescriptorsTheAcceptWaitsInsteadOfSpinning)
{
	FTestClient Waiting(Port);
	ASSERT_TRUE(Waiting.IsConnected());
	Waiting.Send(MakeRequest("GET", "/up"));
	Waiting.Pump();

	// No descriptor left for the server to take the connection with.
	rlimit Old{};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Old), 0);
	int HighestOpen = 0;
	for (int Fd = 0; Fd < 65536; ++Fd) { if (fcntl(Fd, F_GETFD) != -1) { HighestOpen = Fd; } }
	rlimit Tight = Old;
	Tight.rlim_cur = (rlim_t)(HighestOpen + 1);
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Tight), 0);
	std::vector<int> Fillers;
	for (int Fd = open("/dev/null", O_RDONLY); Fd >= 0; Fd = open("/dev/null", O_RDONLY)) { Fillers.push_back(Fd); }
	{
		FLogCapture Log;
		const FName Category(TEXT("LogHttpServerModule"));
		constexpr int32 Passes = 400;
		for (int32 Pass = 0; Pass < Passes; ++Pass) { UE::Testing::PumpOnce(); }
		// The line of the next second counts every failure since the line before.
		const int32 Before = Log.Count(ELogVerbosity::Warning, Category);
		EXPECT_LE(Before, 1) << "one line a second at most";
		UE::Testing::AdvanceMonotonicClock(UE::HttpServer::AcceptFailureLogSeconds + UE::HttpServer::AcceptRetryMaxSeconds);
		ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Log.Count(ELogVerbosity::Warning, Category) > Before; }, 5.0));
		int32 Failures = 0;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if (Line.Verbosity != ELogVerbosity::Warning || Line.Category != Category) { continue; }
			const int32 At = Line.Message.Find(TEXT(" failed "));
			ASSERT_NE(At, INDEX_NONE) << Utf8(Line.Message);
			Failures += FCString::Atoi(*Line.Message.Mid(At + 8));
		}
		EXPECT_LT(Failures, Passes / 10) << "a failed accept is not tried again on every pass";
	}
	for (const int Fd : Fillers) { close(Fd); }
	setrlimit(RLIMIT_NOFILE, &Old);
	// With descriptors again, the connection that waited is served.
	UE::Testing::AdvanceMonotonicClock(UE::HttpServer::AcceptRetryMaxSeconds);
	EXPECT_EQ(Await(Waiting).Status, 200);
}

TEST_F(FHardeningTest, SocketHoardersCannotLockOutAClientUnderADescriptorLimit)
{
	// The process may hold only a few descriptors more than the cap needs: without the cap the
	// server would take every one of them for idle sockets.
	rlimit Old{};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &Old), 0);
	int32 Open = 0;
	for (int Fd = 0; Fd < 4096; ++Fd) { Open += fcntl(Fd, F_GETFD) != -1 ? 1 : 0; }
	const int32 Hoarded = UE::HttpServer::MaxConnectionsPerPort + 200;
	rlimit Tight = Old;
	Tight.rlim_cur = (rlim_t)(Open + Hoarded + UE::HttpServer::MaxConnectionsPerPort + 40);
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &Tight), 0);
	{
		FLogCapture Log;
		std::vector<std::unique_ptr<FTestClient>> Hoard;
		for (int32 Index = 0; Index < Hoarded; ++Index)
		{
			Hoard.push_back(std::make_unique<FTestClient>(Port));
			if (Index % 32 == 31) { Settle(*Hoard.back()); }
		}
		FTestClient Client(Port);
		ASSERT_TRUE(Client.IsConnected());
		EXPECT_EQ(RoundTrip(Client, MakeRequest("GET", "/up")).Status, 200);
		EXPECT_LE(UE::Testing::NumHttpConnections(Port), UE::HttpServer::MaxConnectionsPerPort);
	}
	setrlimit(RLIMIT_NOFILE, &Old);
}

TEST_F(FHardeningTest, AHeaderCheckRefusesBeforeTheBodyAndWithoutAContinue)
{
	int32 Checked = 0;
	const FDelegateHandle Check = Router->RegisterRequestHeaderPreprocessor(Handler([&Checked](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		++Checked;
		EXPECT_EQ(Request.Body.Num(), 0);
		if (Request.Headers.Contains(TEXT("X-Let-In"))) { return false; }
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("denied"), TEXT("No.")));
		return true;
	}));

	FTestClient Refused(Port);
	Refused.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\nExpect: 100-continue\r\n\r\n");
	const FTestResponse Answer = Await(Refused);
	EXPECT_EQ(Answer.Status, 401);
	EXPECT_EQ(Answer.Header("Connection"), "close");

	FTestClient Allowed(Port);
	Allowed.Send("POST /up HTTP/1.1\r\nHost: x\r\nX-Let-In: 1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
	EXPECT_EQ(Await(Allowed).Status, 100);
	Allowed.Send("ok");
	EXPECT_EQ(Await(Allowed).Body, "2");
	EXPECT_EQ(Checked, 2);
	EXPECT_EQ(Handled, 1);

	// A check may answer later; the request is still refused without its body.
	Router->UnregisterRequestHeaderPreprocessor(Check);
	FHttpResultCallback Held;
	const FDelegateHandle Later = Router->RegisterRequestHeaderPreprocessor(Handler([&Held](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		Held = OnComplete;
		return true;
	}));
	FTestClient Waiting(Port);
	Waiting.Send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n");
	ASSERT_TRUE(UE::Testing::PumpUntil([&Held]() { return (bool)Held; }, 30.0));
	Held(FHttpServerResponse::Error(EHttpServerResponseCodes::Forbidden, TEXT("later"), TEXT("Later.")));
	EXPECT_EQ(Await(Waiting).Status, 403);
	Router->UnregisterRequestHeaderPreprocessor(Later);
	EXPECT_EQ(Handled, 1);
}

TEST_F(FHardeningTest, APortsOwnBodyCapIsMetBeforeTheBodyIsRead)
{
	Router->SetMaxRequestBodyBytes(10);
	EXPECT_EQ(Router->GetMaxRequestBodyBytes(), 10);
	FTestClient AtCap(Port);
	EXPECT_EQ(RoundTrip(AtCap, MakeRequest("POST", "/up", {}, std::string(10, 'x'))).Body, "10");
	FTestClient Over(Port);
	EXPECT_EQ(RoundTrip(Over, MakeRequest("POST", "/up", {}, std::string(11, 'x'))).Status, 413);
	FTestClient Chunked(Port);
	EXPECT_EQ(RoundTrip(Chunked, "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n0123456789ab\r\n0\r\n\r\n").Status, 413);

	// Above the server's own cap, or 0, means the server's cap.
	Router->SetMaxRequestBodyBytes(UE::HttpServer::MaxRequestBodyBytes * 2);
	EXPECT_EQ(Router->GetMaxRequestBodyBytes(), UE::HttpServer::MaxRequestBodyBytes);
	Router->SetMaxRequestBodyBytes(0);
	EXPECT_EQ(Router->GetMaxRequestBodyBytes(), UE::HttpServer::MaxRequestBodyBytes);
}

TEST_F(FHardeningTest, RequestsWithoutExactlyOneHostAreBadRequests)
{
	const struct
	{
		const char* Name;
		const char* Request;
		int Status;
	} Cases[] = {
		{"1.1 without host", "GET /up HTTP/1.1\r\n\r\n", 400},
		{"two hosts", "GET /up HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
		{"two hosts on 1.0", "GET /up HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", 400},
		{"1.0 without host", "GET /up HTTP/1.0\r\n\r\n", 200},
		{"one host", "GET /up HTTP/1.1\r\nHost: a\r\n\r\n", 200},
	};
	for (const auto& Case : Cases)
	{
		FTestClient Client(Port);
		EXPECT_EQ(RoundTrip(Client, Case.Request).Status, Case.Status) << Case.Name;
	}
	EXPECT_EQ(Handled, 2);
}
