/*
 * Drives the MCP endpoint as a client would: it starts the host and the server, writes HTTP
 * requests by hand, sends them to a local port and unpacks the JSON-RPC replies. A tool call
 * passes through ToolCallBody, McpRequest and a socket exchange, and the result object goes to the
 * readers in McpTest. Session is the shared state: Initialize writes it, and CallTool reads it,
 * opening a session first while it is empty.
 */
#include "Mcp/McpTestSupport.h"

#include "Dom/JsonValue.h"
#include "Server/TeskuMcpServer.h"

void FMcpTest::SetUp()
{
	FServerTest::SetUp();
	// The host has to run before the MCP server, whose Start fails without it.
	StartHost();
	ASSERT_TRUE(FTeskuMcpServer::Get().Start());
}

std::string FMcpTest::McpRequest(const std::string& Body, const std::optional<std::string>& SessionId, const std::vector<std::string>& Extra) const
{
	std::vector<std::string> Headers = {"Host: 127.0.0.1:" + std::to_string(Port), Auth(), "Content-Type: application/json",
		"Accept: application/json, text/event-stream"};
	// No value leaves the header out, while an empty string would send it with an empty value.
	if (SessionId.has_value()) { Headers.push_back("Mcp-Session-Id: " + *SessionId); }
	// Extra headers are added, not merged: one that repeats a name from above is sent twice.
	Headers.insert(Headers.end(), Extra.begin(), Extra.end());
	std::string Text = "POST /mcp HTTP/1.1\r\n";
	for (const std::string& Header : Headers) { Text += Header + "\r\n"; }
	// An empty body is sent with its length, as clients do.
	Text += "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
	return Text;
}

FTestResponse FMcpTest::McpPost(const std::string& Body, const std::optional<std::string>& SessionId, const std::vector<std::string>& Extra) const
{
	return ServerTest::Exchange(Port, McpRequest(Body, SessionId, Extra));
}

std::string FMcpTest::Initialize()
{
	const FTestResponse Response = McpPost(
		"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\",\"capabilities\":{},\"clientInfo\":{\"name\":\"test\",\"version\":\"1\"}}}",
		std::nullopt);
	EXPECT_EQ(Response.Status, 200) << Response.Body;
	Session = Response.Header("Mcp-Session-Id");
	EXPECT_FALSE(Session.empty());
	return Session;
}

// The pieces are pasted in without escaping. Arguments must be JSON text and Id a JSON literal, so
// a string id brings its own quotes.
std::string FMcpTest::ToolCallBody(const std::string& Name, const std::string& Arguments, const std::string& Id)
{
	return "{\"jsonrpc\":\"2.0\",\"id\":" + Id + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + Name + "\",\"arguments\":" + Arguments + "}}";
}

TSharedPtr<FJsonObject> FMcpTest::CallTool(const std::string& Name, const std::string& Arguments, double TimeoutSeconds)
{
	if (Session.empty()) { Initialize(); }
	// Calls Exchange itself because McpPost takes no time-out.
	const FTestResponse Response = ServerTest::Exchange(Port, McpRequest(ToolCallBody(Name, Arguments), Session), TimeoutSeconds);
	EXPECT_EQ(Response.Status, 200) << Response.Body;
	const TSharedPtr<FJsonObject> Reply = ServerTest::ParseObject(Response.Body);
	if (!Reply.IsValid()) { return nullptr; }
	TSharedPtr<FJsonObject> Result;
	// A tool that fails still answers with a result. Its absence means a protocol error, which is
	// recorded as a test failure and returned as null.
	EXPECT_TRUE(Reply->TryGetObjectField(TEXT("result"), Result)) << Response.Body;
	return Result;
}

namespace McpTest
{
	TSharedPtr<FJsonObject> Structured(const TSharedPtr<FJsonObject>& ToolResult)
	{
		TSharedPtr<FJsonObject> Content;
		if (ToolResult.IsValid() && ToolResult->TryGetObjectField(TEXT("structuredContent"), Content)) { return Content; }
		return nullptr;
	}

	bool IsError(const TSharedPtr<FJsonObject>& ToolResult)
	{
		bool bError = false;
		// A missing isError fails the test instead of passing for false.
		EXPECT_TRUE(ToolResult.IsValid() && ToolResult->TryGetBoolField(TEXT("isError"), bError));
		return bError;
	}

	std::string BlockText(const TSharedPtr<FJsonObject>& ToolResult, int32 Index)
	{
		if (!ToolResult.IsValid()) { return std::string(); }
		const TArray<TSharedPtr<FJsonValue>>& Blocks = ToolResult->GetArrayField(TEXT("content"));
		if (Index >= Blocks.Num()) { return std::string(); }
		return Utf8(Blocks[Index]->AsObject()->GetStringField(TEXT("text")));
	}

	TSharedPtr<FJsonObject> StructuredResult(const TSharedPtr<FJsonObject>& ToolResult)
	{
		const TSharedPtr<FJsonObject> Content = Structured(ToolResult);
		TSharedPtr<FJsonObject> Result;
		if (Content.IsValid() && Content->TryGetObjectField(TEXT("result"), Result)) { return Result; }
		return nullptr;
	}
}
