// The set-up texts of the agent applications: every client with the address and the token in
// the form it expects, and tokens that a command line would misread never pasted raw.
#include <gtest/gtest.h>

#include <functional>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuMcpServer.h"

using namespace ServerTest;

namespace
{
	using FClient = FTeskuMcpServer::FAgentClient;

	/** The server entry of a JSON block: {"mcpServers": {"tesku-unreal": entry}}, the only key at each level. */
	TSharedPtr<FJsonObject> ServerEntry(const FString& Config)
	{
		// Text that does not parse returns null, which lets a caller assert on the entry before
		// reading from it.
		const TSharedPtr<FJsonObject> Root = ParseObject(Utf8(Config));
		if (!Root.IsValid()) { return nullptr; }
		EXPECT_EQ(Root->Values.Num(), 1);
		const TSharedPtr<FJsonObject> Servers = Root->GetObjectField(TEXT("mcpServers"));
		EXPECT_EQ(Servers->Values.Num(), 1);
		return Servers->GetObjectField(TEXT("tesku-unreal"));
	}

	// The result points into the given array, so it is valid only while that array lives
	// unchanged; an id that is not listed returns null. Ids are compared as std::string because
	// FString's == ignores case.
	const FClient* FindClient(const TArray<FClient>& Clients, const char* Id)
	{
		for (const FClient& Client : Clients)
		{
			if (Utf8(Client.Id) == Id) { return &Client; }
		}
		return nullptr;
	}
}

TEST(FTeskuMcpAgentClients, EveryClientGetsTheAddressAndTokenInItsOwnForm)
{
	// Mixed case on purpose of the checks below: a token changed to one case would no longer
	// match.
	const FString Token = TEXT("0123abcdTok3n");
	const TArray<FClient> Clients = FTeskuMcpServer::AgentClients(9900, Token);
	const std::string Url = "http://127.0.0.1:9900/mcp";
	const std::string Bearer = "Bearer 0123abcdTok3n";

	struct FCase
	{
		const char* Id;
		const char* Name;
		bool bHasConfig;
		bool bHasNote;
		// Called only when bHasConfig is set. The entry without a config holds an empty function,
		// and calling that would throw.
		std::function<void(const FString&)> CheckConfig;
	};
	// The order of the rows matters, since the loop below pairs row and client by index. A new
	// client needs its row at the same position as in AgentClients.
	const std::vector<FCase> Cases = {
		{"claude_code", "Claude Code", true, false, [&](const FString& Config)
			{
				EXPECT_EQ(Utf8(Config), "claude mcp add --transport http tesku-unreal " + Url + " --header \"Authorization: " + Bearer + "\"");
				// The listed command and the one from ClaudeCodeCommand must agree for the same
				// port and token.
				EXPECT_EQ(Config, FTeskuMcpServer::ClaudeCodeCommand(9900, Token));
			}},
		{"claude_desktop", "Claude Desktop", true, true, [&](const FString& Config)
			{
				// This client starts a local npx process and passes the header as an argument.
				// That is why its note must mention npx, and why the last test treats it as a
				// command line although its config is JSON.
				EXPECT_EQ(Condensed(ServerEntry(Config)),
					"{\"command\":\"npx\",\"args\":[\"-y\",\"mcp-remote\",\"" + Url + "\",\"--header\",\"Authorization: " + Bearer + "\"]}");
			}},
		{"cursor", "Cursor", true, false, [&](const FString& Config)
			{
				EXPECT_EQ(Condensed(ServerEntry(Config)), "{\"url\":\"" + Url + "\",\"headers\":{\"Authorization\":\"" + Bearer + "\"}}");
			}},
		{"vscode", "VS Code (GitHub Copilot)", true, false, [&](const FString& Config)
			{
				EXPECT_EQ(Condensed(ServerEntry(Config)), "{\"type\":\"http\",\"url\":\"" + Url + "\",\"headers\":{\"Authorization\":\"" + Bearer + "\"}}");
				// Compares the whole block, not just the entry, with the object ClaudeCodeConfig
				// builds. Both sides are condensed first, so layout plays no part.
				EXPECT_EQ(Condensed(ParseObject(Utf8(Config))), Condensed(FTeskuMcpServer::ClaudeCodeConfig(9900, Token)));
			}},
		{"codex", "Codex CLI", true, false, [&](const FString& Config)
			{
				EXPECT_EQ(Utf8(Config), "[mcp_servers.tesku-unreal]\nurl = \"" + Url + "\"\nhttp_headers = { \"Authorization\" = \"" + Bearer + "\" }\n");
			}},
		{"gemini", "Gemini CLI", true, false, [&](const FString& Config)
			{
				EXPECT_EQ(Condensed(ServerEntry(Config)), "{\"httpUrl\":\"" + Url + "\",\"headers\":{\"Authorization\":\"" + Bearer + "\"}}");
			}},
		{"chatgpt", "ChatGPT", false, true, nullptr},
	};

	// Fatal, because the loop runs to Clients.Num() and would index past the end of Cases if there
	// were more clients than rows.
	ASSERT_EQ(Clients.Num(), (int32)Cases.size());
	for (int32 Index = 0; Index < Clients.Num(); ++Index)
	{
		const FCase& Case = Cases[Index];
		const FClient& Client = Clients[Index];
		SCOPED_TRACE(Case.Id);
		EXPECT_EQ(Utf8(Client.Id), Case.Id);
		EXPECT_EQ(Utf8(Client.Name), Case.Name);
		EXPECT_EQ(Client.Config.IsEmpty(), !Case.bHasConfig);
		// Instructions come and go with the config, while a note is independent: claude_desktop
		// has all three, chatgpt only a note.
		EXPECT_EQ(Client.Instructions.IsEmpty(), !Case.bHasConfig);
		EXPECT_EQ(Client.Note.IsEmpty(), !Case.bHasNote);
		if (Case.bHasConfig)
		{
			// Contains ignores case unless told otherwise, so the case-sensitive search is asked
			// for.
			EXPECT_TRUE(Client.Config.Contains(TEXT("127.0.0.1:9900/mcp"), ESearchCase::CaseSensitive));
			EXPECT_TRUE(Client.Config.Contains(TEXT("Bearer 0123abcdTok3n"), ESearchCase::CaseSensitive));
			Case.CheckConfig(Client.Config);
		}
	}
	EXPECT_TRUE(FindClient(Clients, "chatgpt")->Note.Contains(TEXT("Tesku agents"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(FindClient(Clients, "claude_desktop")->Note.Contains(TEXT("npx")));
}

TEST(FTeskuMcpAgentClients, TheVsCodeObjectAndAnEmptyToken)
{
	const TSharedPtr<FJsonObject> Config = FTeskuMcpServer::ClaudeCodeConfig(9887, TEXT("t"));
	EXPECT_EQ(Utf8(Config->GetObjectField(TEXT("mcpServers"))->GetObjectField(TEXT("tesku-unreal"))->GetStringField(TEXT("url"))), "http://127.0.0.1:9887/mcp");

	// An empty token is not treated like a misread one: the configs are still produced, ending in
	// "Bearer " with nothing after it. The client without a config is skipped.
	for (const FClient& Client : FTeskuMcpServer::AgentClients(9887, FString()))
	{
		SCOPED_TRACE(Utf8(Client.Id));
		if (Client.Id == TEXT("chatgpt")) { continue; }
		EXPECT_FALSE(Client.Config.IsEmpty());
		EXPECT_TRUE(Client.Config.Contains(TEXT("Bearer "), ESearchCase::CaseSensitive));
	}
	EXPECT_EQ(Utf8(FTeskuMcpServer::ClaudeCodeCommand(9887, FString())),
		"claude mcp add --transport http tesku-unreal http://127.0.0.1:9887/mcp --header \"Authorization: Bearer \"");
}

TEST(FTeskuMcpAgentClients, ATokenACommandLineWouldMisreadIsNeverPastedRaw)
{
	struct FCase
	{
		const char* Name;
		FString Token;
		bool bPasteSafe;
		// The expected text between the TOML quotes, after escaping; it is checked for paste-safe
		// and unsafe tokens alike.
		std::string TomlValue;
	};
	const std::vector<FCase> Cases = {
		{"hex", TEXT("0123456789abcdef0123456789abcdef"), true, "Bearer 0123456789abcdef0123456789abcdef"},
		{"every bearer character", TEXT("aZ09-._~+/=="), true, "Bearer aZ09-._~+/=="},
		{"a space", TEXT("tok en"), false, "Bearer tok en"},
		{"a double quote", TEXT("tok\" --evil \""), false, "Bearer tok\\\" --evil \\\""},
		{"a single quote", TEXT("it's"), false, "Bearer it's"},
		{"command substitution", TEXT("$(touch /tmp/x)"), false, "Bearer $(touch /tmp/x)"},
		{"backticks", TEXT("`id`"), false, "Bearer `id`"},
		{"a semicolon", TEXT("a;b"), false, "Bearer a;b"},
		{"an ampersand", TEXT("a&calc"), false, "Bearer a&calc"},
		{"a percent sign", TEXT("%PATH%"), false, "Bearer %PATH%"},
		{"a backslash", TEXT("a\\b"), false, "Bearer a\\\\b"},
		{"a line end", TEXT("a\nb"), false, "Bearer a\\nb"},
		{"a control character", TEXT("a\x01"), false, "Bearer a\\u0001"},
		{"an equals sign inside", TEXT("a=b"), false, "Bearer a=b"},
		{"only padding", TEXT("=="), false, "Bearer =="},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(FTeskuMcpServer::IsPasteSafeToken(Case.Token), Case.bPasteSafe);
		const TArray<FClient> Clients = FTeskuMcpServer::AgentClients(9887, Case.Token);
		// An unsafe token removes no client from the list; it only empties the config of those
		// that rely on a command line.
		ASSERT_EQ(Clients.Num(), 7);

		// The command lines: offered as they are, or not at all.
		for (const char* Id : {"claude_code", "claude_desktop"})
		{
			SCOPED_TRACE(Id);
			const FClient* Client = FindClient(Clients, Id);
			EXPECT_EQ(Client->Config.IsEmpty(), !Case.bPasteSafe);
			EXPECT_EQ(Client->Instructions.IsEmpty(), !Case.bPasteSafe);
			// When the config is withheld, the note has to tell the user that the command line is
			// the reason.
			if (Case.bPasteSafe) { EXPECT_TRUE(Client->Config.Contains(Case.Token, ESearchCase::CaseSensitive)); }
			else { EXPECT_TRUE(Client->Note.Contains(TEXT("command line"))); }
		}
		// The direct call follows the same rule and returns an empty string instead of a command.
		EXPECT_EQ(FTeskuMcpServer::ClaudeCodeCommand(9887, Case.Token).IsEmpty(), !Case.bPasteSafe);

		// The JSON blocks carry the token escaped by the writer: read back, it is exactly the token.
		for (const char* Id : {"cursor", "vscode", "gemini"})
		{
			SCOPED_TRACE(Id);
			// Parsing undoes the JSON escapes, so the comparison below sees the token as a client
			// would read it, even with a quote or a line end in it.
			const TSharedPtr<FJsonObject> Entry = ServerEntry(FindClient(Clients, Id)->Config);
			ASSERT_TRUE(Entry.IsValid());
			EXPECT_EQ(Entry->GetObjectField(TEXT("headers"))->GetStringField(TEXT("Authorization")), TEXT("Bearer ") + Case.Token);
		}

		// TOML: the value in its basic-string escapes, the rest of the block unchanged.
		EXPECT_EQ(Utf8(FindClient(Clients, "codex")->Config),
			"[mcp_servers.tesku-unreal]\nurl = \"http://127.0.0.1:9887/mcp\"\nhttp_headers = { \"Authorization\" = \"" + Case.TomlValue + "\" }\n");
	}
}
