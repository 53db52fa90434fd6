// The set-up texts of the agent applications that reach the MCP endpoint: a command line, or a
// JSON or TOML block to paste, for a given port and token.
#include "Server/TeskuMcpServer.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Server/TeskuMcpJson.h"

using namespace UE::Tesku::Mcp;

namespace
{
	const TCHAR* const UnsafeTokenNote = TEXT("This token holds characters that a command line could read as its own (quotes, spaces or shell syntax), so no text is offered to paste. Use a token of letters, digits and - . _ ~ + / = (set TESKU_MCP_TOKEN, or clear it to use the project's own token).");

	FString Endpoint(int32 Port)
	{
		return FString::Printf(TEXT("http://127.0.0.1:%d/mcp"), Port);
	}

	FString BearerValue(const FString& Token)
	{
		return FString(TEXT("Bearer ")) + Token;
	}

	/** {"mcpServers": {"tesku-unreal": Server}} as indented text. */
	FString ServerBlock(const TSharedPtr<FJsonObject>& Server)
	{
		TSharedPtr<FJsonObject> Servers = MakeShared<FJsonObject>();
		Servers->SetObjectField(FTeskuMcpServer::ServerName, Server);
		TSharedPtr<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetObjectField(TEXT("mcpServers"), Servers);
		return PrettyText(Root);
	}

	TSharedPtr<FJsonObject> AuthorizationHeaders(const FString& Token)
	{
		TSharedPtr<FJsonObject> Headers = MakeShared<FJsonObject>();
		Headers->SetStringField(TEXT("Authorization"), BearerValue(Token));
		return Headers;
	}

	/** A server entry of an address key and the bearer header. */
	TSharedPtr<FJsonObject> UrlServer(const TCHAR* UrlKey, int32 Port, const FString& Token)
	{
		TSharedPtr<FJsonObject> Server = MakeShared<FJsonObject>();
		Server->SetStringField(UrlKey, Endpoint(Port));
		Server->SetObjectField(TEXT("headers"), AuthorizationHeaders(Token));
		return Server;
	}

	/** The text of a TOML basic string (without its quotes), so a quote or a line end in it stays text. */
	FString TomlEscape(const FString& Text)
	{
		FString Out;
		for (const TCHAR Char : Text)
		{
			switch (Char)
			{
			case TEXT('\\'): Out += TEXT("\\\\"); break;
			case TEXT('"'): Out += TEXT("\\\""); break;
			case TEXT('\b'): Out += TEXT("\\b"); break;
			case TEXT('\t'): Out += TEXT("\\t"); break;
			case TEXT('\n'): Out += TEXT("\\n"); break;
			case TEXT('\f'): Out += TEXT("\\f"); break;
			case TEXT('\r'): Out += TEXT("\\r"); break;
			default:
				if (Char < 0x20 || Char == 0x7F) { Out += FString::Printf(TEXT("\\u%04X"), (uint32)Char); }
				else { Out.AppendChar(Char); }
			}
		}
		return Out;
	}

	FTeskuMcpServer::FAgentClient Client(const TCHAR* Id, const TCHAR* Name, const FString& Instructions, const FString& Config, const FString& Note = FString())
	{
		return FTeskuMcpServer::FAgentClient{Id, Name, Instructions, Config, Note};
	}
}

bool FTeskuMcpServer::IsPasteSafeToken(const FString& Token)
{
	// The bearer token syntax of HTTP: none of these is special to a shell inside double quotes.
	int32 Index = 0;
	while (Index < Token.Len())
	{
		const TCHAR Char = Token[Index];
		const bool bAlnum = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'));
		if (!bAlnum && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_') && Char != TEXT('~') && Char != TEXT('+') && Char != TEXT('/')) { break; }
		++Index;
	}
	if (Index == 0 && !Token.IsEmpty()) { return false; }
	while (Index < Token.Len() && Token[Index] == TEXT('=')) { ++Index; }
	return Index == Token.Len();
}

FString FTeskuMcpServer::ClaudeCodeCommand(int32 Port, const FString& Token)
{
	// The token goes into a shell line as it is, so only one the shell cannot misread is offered.
	if (!IsPasteSafeToken(Token)) { return FString(); }
	return FString::Printf(TEXT("claude mcp add --transport http %s %s --header \"Authorization: Bearer %s\""), ServerName, *Endpoint(Port), *Token);
}

TSharedPtr<FJsonObject> FTeskuMcpServer::ClaudeCodeConfig(int32 Port, const FString& Token)
{
	TSharedPtr<FJsonObject> Server = MakeShared<FJsonObject>();
	Server->SetStringField(TEXT("type"), TEXT("http"));
	Server->SetStringField(TEXT("url"), Endpoint(Port));
	Server->SetObjectField(TEXT("headers"), AuthorizationHeaders(Token));
	TSharedPtr<FJsonObject> Servers = MakeShared<FJsonObject>();
	Servers->SetObjectField(ServerName, Server);
	TSharedPtr<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetObjectField(TEXT("mcpServers"), Servers);
	return Root;
}

TArray<FTeskuMcpServer::FAgentClient> FTeskuMcpServer::AgentClients(int32 Port, const FString& Token)
{
	const bool bPasteSafe = IsPasteSafeToken(Token);
	TArray<FAgentClient> Clients;

	if (bPasteSafe)
	{
		Clients.Add(Client(TEXT("claude_code"), TEXT("Claude Code"), TEXT("Run this once in a terminal, in your project's folder."), ClaudeCodeCommand(Port, Token)));
	}
	else
	{
		Clients.Add(Client(TEXT("claude_code"), TEXT("Claude Code"), FString(), FString(), UnsafeTokenNote));
	}

	// The bridge's arguments become a process command line (through a shell on some systems), so
	// they carry the same rule as the terminal command.
	if (bPasteSafe)
	{
		TSharedPtr<FJsonObject> Bridge = MakeShared<FJsonObject>();
		Bridge->SetStringField(TEXT("command"), TEXT("npx"));
		Bridge->SetArrayField(TEXT("args"), TArray<TSharedPtr<FJsonValue>>{
			MakeShared<FJsonValueString>(TEXT("-y")),
			MakeShared<FJsonValueString>(TEXT("mcp-remote")),
			MakeShared<FJsonValueString>(Endpoint(Port)),
			MakeShared<FJsonValueString>(TEXT("--header")),
			MakeShared<FJsonValueString>(TEXT("Authorization: ") + BearerValue(Token)),
		});
		Clients.Add(Client(TEXT("claude_desktop"), TEXT("Claude Desktop"),
			TEXT("Add to claude_desktop_config.json (Claude Desktop > Settings > Developer > Edit config), then restart Claude Desktop."),
			ServerBlock(Bridge), TEXT("Needs Node.js (for npx).")));
	}
	else
	{
		Clients.Add(Client(TEXT("claude_desktop"), TEXT("Claude Desktop"), FString(), FString(), UnsafeTokenNote));
	}

	Clients.Add(Client(TEXT("cursor"), TEXT("Cursor"), TEXT("Add to .cursor/mcp.json in your project (or ~/.cursor/mcp.json for every project)."),
		ServerBlock(UrlServer(TEXT("url"), Port, Token))));

	TSharedPtr<FJsonObject> VsCodeServers;
	ClaudeCodeConfig(Port, Token)->TryGetObjectField(TEXT("mcpServers"), VsCodeServers);
	TSharedPtr<FJsonObject> VsCodeServer;
	VsCodeServers->TryGetObjectField(ServerName, VsCodeServer);
	Clients.Add(Client(TEXT("vscode"), TEXT("VS Code (GitHub Copilot)"), TEXT("Add to .mcp.json in your workspace folder (or ~/.copilot/mcp-config.json)."),
		ServerBlock(VsCodeServer)));

	// TOML has its own string escapes: the token and address stay exactly themselves inside the quotes.
	Clients.Add(Client(TEXT("codex"), TEXT("Codex CLI"), TEXT("Add to ~/.codex/config.toml, then start Codex again."),
		FString::Printf(TEXT("[mcp_servers.%s]\nurl = \"%s\"\nhttp_headers = { \"Authorization\" = \"Bearer %s\" }\n"),
			ServerName, *TomlEscape(Endpoint(Port)), *TomlEscape(Token))));

	Clients.Add(Client(TEXT("gemini"), TEXT("Gemini CLI"), TEXT("Add to .gemini/settings.json in your project (or ~/.gemini/settings.json)."),
		ServerBlock(UrlServer(TEXT("httpUrl"), Port, Token))));

	Clients.Add(Client(TEXT("chatgpt"), TEXT("ChatGPT"), FString(), FString(),
		TEXT("ChatGPT runs on OpenAI's servers, so it cannot reach this computer's address (127.0.0.1). Use Tesku agents instead: press Connect under Tesku agents in the Tesku tab, and a chat agent signed in to your Tesku account (such as ChatGPT with Tesku's connector) can then reach this editor.")));
	return Clients;
}
