// FTeskuServers: the local servers started and stopped as one set from the settings: the port
// (moving on when it is busy), the bearer token and its file, and the status line.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

/** The host, the control server and the MCP server as one set. Game thread only. */
struct TESKUCORE_API FTeskuServers
{
	/** How many ports above the wanted one are tried when it is busy. */
	static constexpr int32 FallbackPorts = 10;

	/** Starts the host and the wanted servers; nothing when no server is wanted. */
	static TValueOrError<void, FTeskuError> StartFromSettings();
	/** Stops the MCP server, the control server, then the host. */
	static void StopAll();
	/** True while the host listens. */
	static bool IsRunning();
	/** "MCP + control on 127.0.0.1:9887", or "Agent servers off". */
	static FString StatusLine();
	/** TESKU_MCP_PORT when it is a number, else the McpPort setting. */
	static int32 Port();
	/** TESKU_MCP_TOKEN when set, else the project's stored token (made and saved on first use). */
	static FString Token();
	/** <Project>/Saved/Tesku/mcp_token.txt. */
	static FString TokenFilePath();
	/** Writes the token to its file, private to this user; false (and a warning) when it could not. */
	static bool WriteTokenFile(const FString& Token);
	/**
	 * Writes the token file before the servers start. A token of the project's own that cannot be
	 * written is an error ("token_not_saved", naming the folder): serving with a token nobody can
	 * learn would lock every client out. One from TESKU_MCP_TOKEN is known to its user already.
	 */
	static TValueOrError<void, FTeskuError> PublishToken(const FString& Token);
};
