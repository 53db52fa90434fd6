// The MCP endpoint's wire protocol over real loopback sockets: bodies that are no single object,
// sessions, protocol versions, ids echoed exactly, notifications, GET and DELETE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include "Mcp/McpTestSupport.h"
#include "Server/TeskuMcpServer.h"
#include "TeskuVersion.h"

using namespace ServerTest;

namespace
{
	// Which session id a table row sends. The rows name a kind rather than an id because the live
	// id is only known once Initialize has run.
	enum class ESession
	{
		None,
		Live,
		LiveUpperCase,
		Unknown,
	};

	std::string Upper(std::string Text)
	{
		// The cast to unsigned char is needed: toupper is undefined for negative values, which a
		// plain char can hold.
		for (char& Char : Text) { Char = (char)std::toupper((unsigned char)Char); }
		return Text;
	}

	// The refusal for requests that carry no id to echo, such as an empty body or a notification;
	// other refusals repeat the request's id.
	const std::string SessionNotFoundNull = "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}";
}

// The rows also pin the order of the checks. A body that is malformed or no object is refused with
// 400 before the session is looked at, as "[]" without a session shows. The session comes next, so
// a tool call or notification without one gets 404 whatever its method. Only then is the method
// looked up, and an unknown method or tool is a JSON-RPC error inside a 200.
TEST_F(FMcpTest, EveryRequestShapeGetsItsStatusCodeAndBody)
{
	struct FCase
	{
		const char* Name;
		std::string Body;
		ESession Session;
		int Status;
		std::string Reply;
	};
	// Ids must come back as they were written, not as parsed numbers. 12345678901234567891 lies
	// above 2^53 (9007199254740992), so a trip through a double would change its digits, and -1.50
	// would lose its last zero. A missing id is answered as null, and a ping without one still
	// gets a 200; it is the notifications/ methods that get an empty 202. A blank body with a
	// session counts as a request without a method, and so does a method that is not text: both
	// report an empty method name.
	const std::vector<FCase> Cases = {
		{"empty body without a session", "", ESession::None, 404, SessionNotFoundNull},
		{"blank body with a session: no method", "  \r\n ", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found: \"}}"},
		{"array body", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", ESession::Live, 400,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Batching is not supported; send one JSON-RPC object.\"}}"},
		{"empty array without a session", "[]", ESession::None, 400,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Batching is not supported; send one JSON-RPC object.\"}}"},
		{"bare string", "\"ping\"", ESession::Live, 400,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Batching is not supported; send one JSON-RPC object.\"}}"},
		{"malformed JSON", "{\"jsonrpc\":\"2.0\",\"id\":3,", ESession::Live, 400,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}"},
		{"trailing text after the object", "{\"id\":3,\"method\":\"ping\"} x", ESession::Live, 400,
			"{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"}}"},
		{"unknown method", "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/destroy\"}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":7,\"error\":{\"code\":-32601,\"message\":\"Method not found: tools/destroy\"}}"},
		{"method that is not a string", "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":42}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":7,\"error\":{\"code\":-32601,\"message\":\"Method not found: \"}}"},
		{"no session header", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}", ESession::None, 404,
			"{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}"},
		{"unknown session", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}", ESession::Unknown, 404,
			"{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}"},
		{"session id in upper case", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}", ESession::LiveUpperCase, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}"},
		{"method in upper case", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"PING\"}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}"},
		{"id 0", "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{}}"},
		{"id \"a\"", "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"result\":{}}"},
		{"id \"0\" stays text", "{\"jsonrpc\":\"2.0\",\"id\":\"0\",\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":\"0\",\"result\":{}}"},
		{"empty id text", "{\"jsonrpc\":\"2.0\",\"id\":\"\",\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":\"\",\"result\":{}}"},
		{"id null", "{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":null,\"result\":{}}"},
		{"id absent", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":null,\"result\":{}}"},
		{"id past 2^53", "{\"jsonrpc\":\"2.0\",\"id\":12345678901234567891,\"method\":\"ping\"}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":12345678901234567891,\"result\":{}}"},
		{"id with a fraction", "{\"jsonrpc\":\"2.0\",\"id\":-1.50,\"method\":\"ping\"}", ESession::Live, 200, "{\"jsonrpc\":\"2.0\",\"id\":-1.50,\"result\":{}}"},
		{"id 0 on an unknown method", "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"nope\"}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":0,\"error\":{\"code\":-32601,\"message\":\"Method not found: nope\"}}"},
		{"id 0 without a session", "{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"ping\"}", ESession::None, 404,
			"{\"jsonrpc\":\"2.0\",\"id\":0,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}"},
		{"initialized notification", "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", ESession::Live, 202, ""},
		{"any other notification", "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":{\"requestId\":4}}", ESession::Live, 202, ""},
		{"notification without a session", "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", ESession::None, 404, SessionNotFoundNull},
		{"unknown tool", "{\"jsonrpc\":\"2.0\",\"id\":\"t\",\"method\":\"tools/call\",\"params\":{\"name\":\"rm_rf\",\"arguments\":{}}}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":\"t\",\"error\":{\"code\":-32602,\"message\":\"Unknown tool: rm_rf\"}}"},
		{"tool call without a session", "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"tesku_state\"}}", ESession::None, 404,
			"{\"jsonrpc\":\"2.0\",\"id\":5,\"error\":{\"code\":-32001,\"message\":\"Session not found; initialize again.\"}}"},
		{"other resource", "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"resources/read\",\"params\":{\"uri\":\"file:///etc/passwd\"}}", ESession::Live, 200,
			"{\"jsonrpc\":\"2.0\",\"id\":9,\"error\":{\"code\":-32002,\"message\":\"Resource not found\"}}"},
	};

	// One session serves all the rows, so a row that ended it would make the later ones fail with
	// 404.
	const std::string Live = Initialize();
	ASSERT_FALSE(Live.empty());
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Stays unset for None, which is the case of no session header at all rather than an empty
		// one.
		std::optional<std::string> SessionId;
		if (Case.Session == ESession::Live) { SessionId = Live; }
		// Issued ids use lower-case hex digits, so this row passes only if the lookup ignores
		// case.
		if (Case.Session == ESession::LiveUpperCase) { SessionId = Upper(Live); }
		// Has the length and alphabet of an issued id, so it is the lookup that refuses it and not
		// its shape.
		if (Case.Session == ESession::Unknown) { SessionId = std::string(32, 'f'); }

		const FTestResponse Response = McpPost(Case.Body, SessionId);
		EXPECT_EQ(Response.Status, Case.Status);
		// Compared as text, so key order, spacing and the spelling of numbers all count.
		EXPECT_EQ(Response.Body, Case.Reply);
		EXPECT_EQ(Response.Header("Cache-Control"), "no-store");
		// A 202 has no body, so its content type is left unchecked.
		if (!Case.Reply.empty()) { EXPECT_EQ(Response.Header("Content-Type"), "application/json; charset=utf-8"); }
		// Only replies past the body checks name the protocol version.
		EXPECT_EQ(Response.Header("MCP-Protocol-Version"), Case.Status == 400 ? "" : "2025-06-18");
		// No row calls initialize, the request whose reply hands out a session id.
		EXPECT_EQ(Response.Header("Mcp-Session-Id"), "");
	}
	// None of these opened or closed a session.
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), 1);
}

// The body and the header answer different questions. The body holds the negotiated version:
// 2025-06-18 and 2025-03-26 are granted as asked, and anything else, older or newer, becomes
// 2025-06-18. The header repeats the request's own header, or 2025-06-18 without one. Asking for
// 2025-03-26 with no header therefore yields 2025-03-26 in the body and 2025-06-18 in the header.
TEST_F(FMcpTest, InitializeNegotiatesTheVersionAndOpensASessionEachTime)
{
	struct FCase
	{
		const char* Name;
		// Empty text leaves the params member out of the request altogether, which differs from
		// sending an empty object.
		std::string Params;
		std::vector<std::string> Headers;
		std::string Negotiated;
		std::string ReplyHeader;
	};
	const std::vector<FCase> Cases = {
		{"the latest", "{\"protocolVersion\":\"2025-06-18\"}", {}, "2025-06-18", "2025-06-18"},
		{"the previous one", "{\"protocolVersion\":\"2025-03-26\"}", {}, "2025-03-26", "2025-06-18"},
		{"an unknown one", "{\"protocolVersion\":\"2024-11-05\"}", {}, "2025-06-18", "2025-06-18"},
		{"a newer one", "{\"protocolVersion\":\"2099-01-01\"}", {}, "2025-06-18", "2025-06-18"},
		{"none", "{}", {}, "2025-06-18", "2025-06-18"},
		{"no params at all", "", {}, "2025-06-18", "2025-06-18"},
		{"header echoed unchecked", "{\"protocolVersion\":\"2025-03-26\"}", {"MCP-Protocol-Version: 1999-12-31"}, "2025-03-26", "1999-12-31"},
	};
	std::vector<std::string> Seen;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Body = "{\"jsonrpc\":\"2.0\",\"id\":\"init\",\"method\":\"initialize\"" + (Case.Params.empty() ? std::string() : ",\"params\":" + Case.Params) + "}";
		const FTestResponse Response = McpPost(Body, std::nullopt, Case.Headers);
		ASSERT_EQ(Response.Status, 200);
		EXPECT_EQ(Response.Header("MCP-Protocol-Version"), Case.ReplyHeader);

		const std::string Id = Response.Header("Mcp-Session-Id");
		// Fatal, since an id of the wrong size makes the checks that follow pointless.
		ASSERT_EQ(Id.size(), 32u);
		EXPECT_EQ(Id.find_first_not_of("0123456789abcdef"), std::string::npos);
		// Each initialize must open a session of its own, so no id may repeat an earlier one.
		EXPECT_TRUE(std::find(Seen.begin(), Seen.end(), Id) == Seen.end());
		Seen.push_back(Id);

		const TSharedPtr<FJsonObject> Reply = BodyObject(Response);
		ASSERT_TRUE(Reply.IsValid());
		EXPECT_EQ(Utf8(Reply->GetStringField(TEXT("id"))), "init");
		const TSharedPtr<FJsonObject> Result = Reply->GetObjectField(TEXT("result"));
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("protocolVersion"))), Case.Negotiated);
	}
	// Seven rows, seven sessions: the fixture starts with none, and no initialize reuses or
	// replaces an earlier session. This has to be checked before the further initialize below adds
	// an eighth.
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), (int32)Cases.size());

	// The result in full, keys in order.
	const FTestResponse Response = McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}", std::nullopt);
	const TSharedPtr<FJsonObject> Result = BodyObject(Response)->GetObjectField(TEXT("result"));
	const std::string Instructions = Utf8(Result->GetStringField(TEXT("instructions")));
	// The version is read from FTeskuVersion, so a version change does not break the test. The "x"
	// only holds the place of the instructions key.
	const TSharedPtr<FJsonObject> Expected = ParseObject("{\"protocolVersion\":\"2025-06-18\",\"capabilities\":{\"tools\":{\"listChanged\":false},\"resources\":{}},"
		"\"serverInfo\":{\"name\":\"tesku-unreal\",\"version\":\"" + Utf8(FTeskuVersion::Get()) + "\"},\"instructions\":\"x\"}");
	// Takes the real text over, so the comparison below covers the key's position but not its
	// wording; the wording is checked separately afterwards.
	Expected->SetStringField(TEXT("instructions"), Result->GetStringField(TEXT("instructions")));
	EXPECT_EQ(Condensed(Result), Condensed(Expected));
	// Searching backwards from position 0 can only match at the very start, so this is a
	// starts-with check.
	EXPECT_EQ(Instructions.rfind("Tesku for Unreal Engine.", 0), 0u);
	// Four line ends and none at the close, as the next check requires, make five lines.
	EXPECT_EQ(std::count(Instructions.begin(), Instructions.end(), '\n'), 4);
	EXPECT_NE(Instructions.back(), '\n');
}

TEST_F(FMcpTest, GetIsRefusedAndDeleteEndsOnlyTheNamedSession)
{
	// Asks for an event stream explicitly, to show that even then GET is answered with 405 and a
	// plain-text hint to use POST.
	const FTestResponse Stream = ServerTest::Exchange(Port, Authed("GET", "/mcp", std::string(), {"Accept: text/event-stream"}));
	EXPECT_EQ(Stream.Status, 405);
	EXPECT_EQ(Stream.Header("Content-Type"), "text/plain");
	EXPECT_EQ(Stream.Body, "This server does not open an SSE stream; send JSON-RPC with POST.");

	const std::string First = Initialize();
	const std::string Second = Initialize();
	ASSERT_EQ(FTeskuMcpServer::Get().SessionCount(), 2);

	struct FCase
	{
		const char* Name;
		std::vector<std::string> Headers;
		// The count after this row and all those before it, so the rows depend on their order.
		int32 SessionsAfter;
	};
	// Two sessions are open at the start. The first three rows name neither and leave 2; the
	// fourth ends the first session, matching its id regardless of case, and leaves 1; repeating
	// that id changes nothing.
	const std::vector<FCase> Cases = {
		{"unknown session", {"Mcp-Session-Id: " + std::string(32, '0')}, 2},
		{"no session header", {}, 2},
		{"empty session header", {"Mcp-Session-Id: "}, 2},
		{"the first, in upper case", {"Mcp-Session-Id: " + Upper(First)}, 1},
		{"the first again", {"Mcp-Session-Id: " + First}, 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FTestResponse Response = ServerTest::Exchange(Port, Authed("DELETE", "/mcp", std::string(), Case.Headers));
		// The status is 204 whether or not a session was ended, so a client may repeat a DELETE
		// but cannot tell from the reply if the id was known.
		EXPECT_EQ(Response.Status, 204);
		EXPECT_EQ(Response.Body, "");
		EXPECT_EQ(Response.Header("MCP-Protocol-Version"), "");
		EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), Case.SessionsAfter);
	}

	const std::string Ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}";
	// The ended session is now refused like an unknown one, while the other still answers.
	EXPECT_EQ(McpPost(Ping, First).Status, 404);
	EXPECT_EQ(McpPost(Ping, Second).Status, 200);
}

// The header is repeated, not validated: 2024-11-05 comes back as sent with a 200, although
// initialize would not grant that version. A header that is missing or empty is answered with
// 2025-06-18.
TEST_F(FMcpTest, TheProtocolHeaderRepeatsWhatTheClientSent)
{
	const std::string Live = Initialize();
	struct FCase
	{
		const char* Name;
		std::vector<std::string> Headers;
		std::string Expected;
	};
	const std::vector<FCase> Cases = {
		{"missing", {}, "2025-06-18"},
		{"the previous version", {"MCP-Protocol-Version: 2025-03-26"}, "2025-03-26"},
		{"an unknown version", {"MCP-Protocol-Version: 2024-11-05"}, "2024-11-05"},
		{"header name in lower case", {"mcp-protocol-version: 2025-03-26"}, "2025-03-26"},
		{"empty", {"MCP-Protocol-Version: "}, "2025-06-18"},
	};
	// Each header is tried on three paths, a 200, a 404 and a 202, because all of them must name
	// the version in the same way.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FTestResponse Pong = McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", Live, Case.Headers);
		EXPECT_EQ(Pong.Status, 200);
		EXPECT_EQ(Pong.Header("MCP-Protocol-Version"), Case.Expected);
		// Refusals past the body checks carry it too.
		const FTestResponse Refused = McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}", std::nullopt, Case.Headers);
		EXPECT_EQ(Refused.Status, 404);
		EXPECT_EQ(Refused.Header("MCP-Protocol-Version"), Case.Expected);
		// A notification's 202 too.
		const FTestResponse Accepted = McpPost("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", Live, Case.Headers);
		EXPECT_EQ(Accepted.Status, 202);
		EXPECT_EQ(Accepted.Header("MCP-Protocol-Version"), Case.Expected);
	}
}

TEST_F(FMcpTest, TheHostsChecksComeFirst)
{
	// A complete initialize request: if it got past the host's checks it would open a session,
	// which the count at the end would show.
	const std::string Body = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}";
	// Built by hand with only a host and a content type, so that it carries no bearer token.
	const FTestResponse NoToken = ServerTest::Exchange(Port, ServerTest::RawRequest("POST", "/mcp",
		{"Host: 127.0.0.1:" + std::to_string(Port), "Content-Type: application/json"}, Body));
	EXPECT_EQ(NoToken.Status, 401);
	// The refusal has the host's own error form, with ok and a text code, and not a JSON-RPC
	// envelope: the request never reached the protocol.
	EXPECT_EQ(NoToken.Body, "{\"ok\":false,\"error\":{\"code\":\"unauthorized\",\"message\":\"A valid bearer token is required.\"}}");

	const FTestResponse Browser = McpPost(Body, std::nullopt, {"Origin: http://example.test"});
	// An Origin header naming a foreign site is refused with 403, not the 401 of a missing token.
	EXPECT_EQ(Browser.Status, 403);
	// Neither refused request left a session behind.
	EXPECT_EQ(FTeskuMcpServer::Get().SessionCount(), 0);
}
