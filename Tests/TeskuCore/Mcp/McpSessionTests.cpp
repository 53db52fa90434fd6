// Sessions of the MCP endpoint: capped, the one unused the longest closed first, all forgotten
// when the server stops; and the server's binding life cycle.
#include <gtest/gtest.h>
#include "Testing/ClockTesting.h"
#include "Testing/LogCapture.h"

#include "Dom/JsonObject.h"
#include "Mcp/McpTestSupport.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Server/TeskuMcpSessions.h"

using namespace ServerTest;

namespace
{
	// Every request built here carries id 1 and no params. That holds for the notification method
	// used further down too, so an id in the request does not turn a notification into a call.
	TSharedPtr<FJsonObject> Rpc(const TCHAR* Method)
	{
		TSharedPtr<FJsonObject> Request = MakeShared<FJsonObject>();
		Request->SetStringField(TEXT("jsonrpc"), TEXT("2.0"));
		Request->SetNumberField(TEXT("id"), 1);
		Request->SetStringField(TEXT("method"), Method);
		return Request;
	}

	// The empty session id is right for initialize, which needs none; the new id comes back
	// through the out parameter. No socket is involved, so the cap can be filled many times over
	// quickly.
	FString OpenInProcess()
	{
		FString NewSession;
		EXPECT_TRUE(FTeskuMcpServer::Get().HandleRpc(Rpc(TEXT("initialize")), FString(), NewSession).IsValid());
		return NewSession;
	}

	// A null reply means that the session was refused. A ping under a known id also counts as use,
	// which the cap test relies on.
	bool Pings(const FString& Session)
	{
		FString Ignored;
		return FTeskuMcpServer::Get().HandleRpc(Rpc(TEXT("ping")), Session, Ignored).IsValid();
	}
}

TEST(FTeskuMcpSessions, KeepsAtMostItsCapacityClosingTheLeastRecentlyUsed)
{
	FTeskuMcpSessions Sessions(3);
	const FString A = Sessions.Open();
	const FString B = Sessions.Open();
	const FString C = Sessions.Open();
	EXPECT_EQ(Sessions.Num(), 3);

	// A was opened first but used last: B is the one left idle longest.
	EXPECT_TRUE(Sessions.Touch(A));
	// Three are open at a capacity of 3, in the order of use B, C, A. The fourth takes the place
	// of B, so the count stays at 3.
	const FString D = Sessions.Open();
	EXPECT_EQ(Sessions.Num(), 3);
	EXPECT_TRUE(Sessions.Contains(A));
	EXPECT_FALSE(Sessions.Contains(B));
	EXPECT_TRUE(Sessions.Contains(C));
	EXPECT_TRUE(Sessions.Contains(D));
	// A touch does not reopen a closed session; it reports false.
	EXPECT_FALSE(Sessions.Touch(B));

	// Ids compare without regard to case; a removed id leaves room without an eviction.
	EXPECT_TRUE(Sessions.Touch(C.ToUpper()));
	EXPECT_TRUE(Sessions.Remove(D.ToUpper()));
	EXPECT_FALSE(Sessions.Remove(D));
	const FString E = Sessions.Open();
	EXPECT_TRUE(Sessions.Contains(A) && Sessions.Contains(C) && Sessions.Contains(E));

	Sessions.Reset();
	EXPECT_EQ(Sessions.Num(), 0);
}

TEST(FTeskuMcpSessions, EvictionsInAFloodLogOneLineASecondWithTheirCount)
{
	FLogCapture Log;
	FTeskuMcpSessions Sessions(2);
	// With room for 2, the first two openings fit and each of the other 100 closes one session.
	for (int32 Index = 0; Index < 102; ++Index) { Sessions.Open(); }
	// 100 evictions within the same second: the first is logged at once, the rest wait.
	const auto Lines = [&Log]()
	{
		int32 Count = 0;
		for (const FCapturedLogLine& Line : Log.GetLines()) { Count += Line.Message.Contains(TEXT("MCP session limit")) ? 1 : 0; }
		return Count;
	};
	EXPECT_EQ(Lines(), 1);
	EXPECT_TRUE(Log.Contains(TEXT("1 session(s) unused the longest were closed")));

	// Moving the clock passes the one-second window without sleeping. The waiting count is written
	// by the next eviction: 99 held back from the flood and the one caused by this opening make
	// 100.
	UE::Testing::AdvanceMonotonicClock(1.5);
	Sessions.Open();
	EXPECT_EQ(Lines(), 2);
	EXPECT_TRUE(Log.Contains(TEXT("100 session(s) unused the longest were closed")));
}

TEST_F(FMcpTest, ClientsThatInitializeWithoutEndCannotGrowTheSessionsPastTheCap)
{
	const int32 Cap = FTeskuMcpServer::MaxSessions;
	// Kept is older than Idle, so by age alone it would be the first to go; only the ping below
	// saves it.
	const FString Kept = OpenInProcess();
	const FString Idle = OpenInProcess();
	// The count starts at 2 because Kept and Idle already take two places.
	for (int32 Index = 2; Index < Cap; ++Index) { OpenInProcess(); }
	ASSERT_EQ(FTeskuMcpServer::Get().SessionCount(), Cap);

	// The kept session is in use; the next opening closes the idle one, not it.
	ASSERT_TRUE(Pings(Kept));
	// This opening comes over HTTP while the others came in process: both share one table and one
	// cap.
	const std::string Newest = Initialize();
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), Cap);
	const std::string Ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}";
	EXPECT_EQ(McpPost(Ping, Utf8(Idle)).Status, 404);
	EXPECT_EQ(McpPost(Ping, Utf8(Kept)).Status, 200);
	EXPECT_EQ(McpPost(Ping, Newest).Status, 200);

	// Enough openings to replace the whole table three times over; the count must not move.
	for (int32 Index = 0; Index < 3 * Cap; ++Index) { OpenInProcess(); }
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), Cap);
}

TEST_F(FMcpTest, StartBindsOnceAndStopForgetsEverySession)
{
	EXPECT_TRUE(FTeskuMcpServer::Get().IsRunning());
	// Start on a running server reports success, so it may be called again.
	EXPECT_TRUE(FTeskuMcpServer::Get().Start());
	const std::string Old = Initialize();
	// The tests share the server through Get(), so a count of one also shows that no session of an
	// earlier test is left.
	ASSERT_EQ(FTeskuMcpServer::Get().SessionCount(), 1);

	FTeskuMcpServer::Get().Stop();
	EXPECT_FALSE(FTeskuMcpServer::Get().IsRunning());
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), 0);
	// The host still listens, but "/mcp" is no route of it any more.
	EXPECT_EQ(McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", Old).Status, 404);
	// The 404 above could also come from an unknown session. Initialize needs none, so a reply
	// without a session id shows that the route itself is gone.
	EXPECT_EQ(McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}", std::nullopt).Header("Mcp-Session-Id"), "");

	ASSERT_TRUE(FTeskuMcpServer::Get().Start());
	// The route is back but the old id is not: the client gets a 404 with a JSON-RPC error and has
	// to initialize again.
	const FTestResponse Refused = McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", Old);
	EXPECT_EQ(Refused.Status, 404);
	EXPECT_EQ(Refused.Body, "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}");
	EXPECT_FALSE(Initialize().empty());
}

TEST_F(FMcpTest, DoesNotStartWithoutTheHostAndFollowsTheHostToANewPort)
{
	FTeskuMcpServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
	EXPECT_FALSE(FTeskuMcpServer::Get().Start());
	EXPECT_FALSE(FTeskuMcpServer::Get().IsRunning());

	StartHost();
	ASSERT_TRUE(FTeskuMcpServer::Get().Start());
	const uint16_t NewPort = FindFreePort();
	ASSERT_NE(NewPort, 0);
	// The host moves with no new Start of the MCP server, whose running state and route must carry
	// over.
	ASSERT_TRUE(FTeskuHttpHost::Get().Start(NewPort, Token).HasValue());
	// The request helpers read Port; without this line Initialize would still post to the old one.
	Port = NewPort;
	EXPECT_TRUE(FTeskuMcpServer::Get().IsRunning());
	EXPECT_FALSE(Initialize().empty());
}

TEST_F(FMcpTest, HandleRpcServesInProcessCallersWithOrWithoutASession)
{
	FString NewSession;
	// In process an empty id stands for a caller without a session and is served, whereas an id
	// that was never opened gives null.
	const TSharedPtr<FJsonObject> Pong = FTeskuMcpServer::Get().HandleRpc(Rpc(TEXT("ping")), FString(), NewSession);
	ASSERT_TRUE(Pong.IsValid());
	EXPECT_EQ(Condensed(Pong), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}");
	// A ping must not open a session on the side.
	EXPECT_TRUE(NewSession.IsEmpty());

	EXPECT_FALSE(FTeskuMcpServer::Get().HandleRpc(Rpc(TEXT("ping")), TEXT("feedface"), NewSession).IsValid());

	const TSharedPtr<FJsonObject> Notification = FTeskuMcpServer::Get().HandleRpc(Rpc(TEXT("notifications/progress")), FString(), NewSession);
	ASSERT_TRUE(Notification.IsValid());
	// An empty object, not null, so that a notification without an answer can be told from a
	// refused session.
	EXPECT_EQ(Notification->Values.Num(), 0);

	const FString Opened = OpenInProcess();
	EXPECT_EQ(Opened.Len(), 32);
	EXPECT_TRUE(Pings(Opened));
}
