// FTeskuMcpServer: the MCP endpoint "/mcp" on the local host (JSON-RPC 2.0 over POST, one object
// per request, protocol sessions, the tools that lead into the command registry) and the set-up
// texts that tell each agent application how to reach it.
#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"

class FJsonObject;
class FJsonValue;
class FTeskuMcpSessions;
class FTeskuRouteSet;
struct FHttpServerRequest;

/** The MCP endpoint agents on this computer drive the editor through. Game thread only, except the set-up texts. */
class TESKUCORE_API FTeskuMcpServer
{
public:
	/** One supported agent application and the text it needs to reach this endpoint. */
	struct FAgentClient
	{
		/** Stable lower-case id ("claude_code"). */
		FString Id;
		FString Name;
		/** Where the text goes; empty when there is nothing to paste. */
		FString Instructions;
		/** A command line, a JSON block or a TOML block; empty when there is nothing to paste. */
		FString Config;
		/** An extra remark shown with the client; usually empty. */
		FString Note;
	};

	/** The protocol version answered by default and sent in the reply header. */
	static constexpr const TCHAR* LatestProtocolVersion = TEXT("2025-06-18");
	/** The only other protocol version initialize accepts. */
	static constexpr const TCHAR* PreviousProtocolVersion = TEXT("2025-03-26");
	/** The server's name in serverInfo and the key of the set-up blocks. */
	static constexpr const TCHAR* ServerName = TEXT("tesku-unreal");
	/** Live sessions kept at most; past it the one unused the longest is closed. */
	static constexpr int32 MaxSessions = 128;
	/** How long a command run waits for the game thread. */
	static constexpr double MainThreadTimeoutSeconds = 120.0;
	/** The wait of tesku_wait and of tesku_run with wait when no timeout is given. */
	static constexpr double DefaultWaitSeconds = 30.0;

	static FTeskuMcpServer& Get();

	/** Binds POST, GET and DELETE "/mcp" on the host's router (and again when the host moves);
	 *  false when the host does not listen. A second call binds nothing more. */
	bool Start();
	/** Unbinds the routes and forgets every session. */
	void Stop();
	/** True while the routes are served on the host's current router. */
	bool IsRunning() const;
	/** Live sessions. */
	int32 SessionCount() const;

	/**
	 * The JSON-RPC dispatch without HTTP, for in-process callers: the reply object, an empty object
	 * for a notification, or null when the session id is not empty and not known. An initialize
	 * opens a session and puts its id in OutNewSessionId. tools/call never defers here: waits
	 * answer at once with the present state.
	 */
	TSharedPtr<FJsonObject> HandleRpc(const TSharedPtr<FJsonObject>& Request, const FString& SessionId, FString& OutNewSessionId);

	/** The seven supported agent applications, in display order, with their texts for this port and token. */
	static TArray<FAgentClient> AgentClients(int32 Port, const FString& Token);
	/** The one-line command that adds the endpoint to Claude Code; empty when the token cannot be
	 *  pasted into a command line (see IsPasteSafeToken). */
	static FString ClaudeCodeCommand(int32 Port, const FString& Token);
	/** {"mcpServers": {"tesku-unreal": {"type": "http", "url", "headers": {"Authorization"}}}}. */
	static TSharedPtr<FJsonObject> ClaudeCodeConfig(int32 Port, const FString& Token);
	/** True when the token is empty or a plain bearer token (letters, digits and - . _ ~ + /, then
	 *  any "="), which no shell reads as anything but itself inside double quotes. */
	static bool IsPasteSafeToken(const FString& Token);

private:
	FTeskuMcpServer();
	~FTeskuMcpServer();
	FTeskuMcpServer(const FTeskuMcpServer&) = delete;
	FTeskuMcpServer& operator=(const FTeskuMcpServer&) = delete;

	bool Post(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool GetRoute(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool Delete(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	/** The tools/list result. */
	static TSharedPtr<FJsonObject> ToolsList();
	/** The reply to tools/call; null when the reply was handed to OnComplete for later (bOutDeferred set). */
	static TSharedPtr<FJsonObject> ToolsCall(const TSharedPtr<FJsonObject>& Params, const TSharedPtr<FJsonValue>& Id,
		const FHttpResultCallback* OnComplete, bool& bOutDeferred);


	TUniquePtr<FTeskuRouteSet> Routes;
	TUniquePtr<FTeskuMcpSessions> Sessions;
};
