// What the MCP suites share: a fixture with the host and the MCP routes on a free port, JSON-RPC
// posts over real loopback sockets with or without a session, and readers of tool results.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "Server/ServerTestSupport.h"

/** The host and "/mcp" on a free port; each test starts with no session. */
class FMcpTest : public FServerTest
{
protected:
	void SetUp() override;

	/** A POST of the body to /mcp with the token, the session header when given and the extra headers. */
	std::string McpRequest(const std::string& Body, const std::optional<std::string>& Session, const std::vector<std::string>& Extra = {}) const;
	FTestResponse McpPost(const std::string& Body, const std::optional<std::string>& Session, const std::vector<std::string>& Extra = {}) const;
	/** An initialize over HTTP; the new session id (and a test failure when none came). */
	std::string Initialize();
	/** tools/call of the tool with the arguments (JSON text) on the test's session; the reply's result. */
	TSharedPtr<FJsonObject> CallTool(const std::string& Name, const std::string& Arguments, double TimeoutSeconds = 5.0);
	/** The text of a tools/call request. */
	static std::string ToolCallBody(const std::string& Name, const std::string& Arguments, const std::string& Id = "1");

	/** The session of Initialize(). */
	std::string Session;
};

namespace McpTest
{
	/** The result's structuredContent; null when it has none. */
	TSharedPtr<FJsonObject> Structured(const TSharedPtr<FJsonObject>& ToolResult);
	bool IsError(const TSharedPtr<FJsonObject>& ToolResult);
	/** The text of the content block at the index; empty when there is none. */
	std::string BlockText(const TSharedPtr<FJsonObject>& ToolResult, int32 Index);
	/** The "result" object inside the structured content ({"ok", "result"}). */
	TSharedPtr<FJsonObject> StructuredResult(const TSharedPtr<FJsonObject>& ToolResult);
}
