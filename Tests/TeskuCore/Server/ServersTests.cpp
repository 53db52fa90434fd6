// The server set: which servers start, on which port (moving on when it is busy), with which
// token, what it writes and remembers, and the status line.
#include <gtest/gtest.h>

#include <cstdlib>
#include "Server/ServerTestSupport.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuServers.h"
#include "Testing/LogCapture.h"

using namespace ServerTest;

namespace
{
	class FServersTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			FServerTest::SetUp();
			// Points the setting at the free port, so a start without a port variable is expected
			// to land on Port.
			Settings().McpPort = Port;
		}

		static UTeskuSettings& Settings() { return *UTeskuSettings::Get(); }
		static UTeskuProjectUserState& State() { return *UTeskuProjectUserState::Get(); }
		// Get() hands the settings out as const, while these tests need to switch
		// bAllowControlServer.
		static UTeskuProjectSettings& ProjectSettings() { return const_cast<UTeskuProjectSettings&>(UTeskuProjectSettings::Get()); }

		std::filesystem::path TokenFile() const { return Project("Saved/Tesku/mcp_token.txt"); }

		static void WantControlOnly()
		{
			Settings().bMcpEnabled = false;
			Settings().bControlServerEnabled = true;
		}
	};
}

TEST_F(FServersTest, PortFromTheEnvironmentOnlyWhenItIsANumber)
{
	// Differs from each number parsed below, so a result of 9887 can only mean that the text was
	// rejected.
	Settings().McpPort = 9887;
	// A fraction is cut off, so 9900.7 gives 9900, and one leading sign is accepted. A space, a
	// letter, a second point or a missing digit makes the whole text no number, and the setting
	// applies. The range is not checked at this stage: 70000 and -5 come back as they are, and a
	// value too long for int32 stops at 999999999.
	const std::pair<const char*, int32> Cases[] = {
		{"9900", 9900}, {"9900.7", 9900}, {"+9901", 9901}, {"nine", 9887}, {"", 9887}, {"99.0.1", 9887},
		{"-", 9887}, {"+", 9887}, {".", 9887}, {"-.", 9887}, {" 9900", 9887}, {"9900x", 9887},
		{"70000", 70000}, {"-5", -5}, {"0", 0}, {"99999999999999999999", 999999999},
	};
	for (const auto& [Text, Expected] : Cases)
	{
		setenv("TESKU_MCP_PORT", Text, 1);
		EXPECT_EQ(FTeskuServers::Port(), Expected) << "'" << Text << "'";
	}
	unsetenv("TESKU_MCP_PORT");
	EXPECT_EQ(FTeskuServers::Port(), 9887);
}

TEST_F(FServersTest, PortsOutsideTheRangeAreNeverBound)
{
	// All of these parse as numbers, so they are refused and do not fall back to the setting. The
	// check has to happen before the value is narrowed to 16 bits: 70000 would turn into 4464 and
	// -5 into 65531, both of which look like usable ports.
	for (const char* Text : {"0", "-5", "80", "70000", "99999999999999999999"})
	{
		SCOPED_TRACE(Text);
		setenv("TESKU_MCP_PORT", Text, 1);
		const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
		ASSERT_TRUE(Started.HasError());
		EXPECT_EQ(Utf8(Started.GetError().Code), "invalid_port");
		EXPECT_FALSE(FTeskuServers::IsRunning());
		// A refused port must leave no token file behind, as a reader would take it as a sign of a
		// running server.
		EXPECT_FALSE(std::filesystem::exists(TokenFile()));
	}
	// Signs and points without digits are no number: the setting's port is used.
	setenv("TESKU_MCP_PORT", "-", 1);
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), Port);
}

TEST_F(FServersTest, StartsOnTheWantedPortWithTheTokenFilePrivate)
{
	FLogCapture Log;
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_TRUE(FTeskuServers::IsRunning());
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), Port);

	// The user state began without a token, so this one was made by the start above. The host, the
	// state and the file all have to hold the same text.
	const FString Stored = State().McpToken;
	ASSERT_EQ(Stored.Len(), 32);
	EXPECT_EQ(FTeskuHttpHost::Get().Token(), Stored);
	EXPECT_EQ(ReadText(TokenFile()), Utf8(Stored)) << "the token exactly: no line end, no byte-order mark";
	EXPECT_EQ(ModeOf(TokenFile()), 0600u);
	EXPECT_EQ(ModeOf(TokenFile().parent_path()), 0700u);
	// No half-written or leftover copy of the token may remain beside the file.
	EXPECT_TRUE(Temporaries(TokenFile().parent_path()).empty());
	EXPECT_EQ(Utf8(FTeskuServers::TokenFilePath()), Project("Saved/Tesku/mcp_token.txt").string());
	EXPECT_EQ(State().LastMcpPort, Port);
	// 0 records that the control routes were not started.
	EXPECT_EQ(State().LastControlPort, 0);

	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(Stored)) << Utf8(Line.Message); }
	// Searches the test's files for the token and has to find it at least once, since the token
	// file holds it.
	EXPECT_TRUE(FilesContaining(Utf8(Stored)).size() >= 1);
}

TEST_F(FServersTest, AFolderLeftOpenIsMadePrivateAgain)
{
	std::filesystem::create_directories(TokenFile().parent_path());
	// Opens the folder to everyone (0777) before the start. The start has to tighten a folder that
	// already exists and not just set the mode on one it creates.
	std::filesystem::permissions(TokenFile().parent_path(), std::filesystem::perms::all);
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_EQ(ModeOf(TokenFile().parent_path()), 0700u);
	EXPECT_EQ(ModeOf(TokenFile()), 0600u);
}

TEST_F(FServersTest, AProjectTokenThatCannotBeSavedStopsTheStartWithTheFolderNamed)
{
	// A file where the token's folder goes: nothing can be written there (root included), as
	// with a full or read-only Saved folder.
	std::filesystem::create_directories(TokenFile().parent_path().parent_path());
	WriteText(TokenFile().parent_path(), "not a folder");
	const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
	ASSERT_TRUE(Started.HasError());
	EXPECT_EQ(Utf8(Started.GetError().Code), "token_not_saved");
	// The message has to name the folder that blocks the write, so the user knows what to repair.
	EXPECT_NE(Utf8(Started.GetError().Message).find(TokenFile().parent_path().string()), std::string::npos);
	EXPECT_FALSE(FTeskuHttpHost::Get().IsRunning()) << "no server runs with a token nobody can read";

	// A token the user gave in the environment is known already: the servers start.
	setenv("TESKU_MCP_TOKEN", "from-the-environment", 1);
	// The blocked folder is still there. Only the source of the token has changed, and that alone
	// turns the failure into a start.
	EXPECT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_TRUE(FTeskuHttpHost::Get().IsRunning());
}

TEST_F(FServersTest, TheTokenMadeOnceIsReusedOnTheNextStart)
{
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	const FString First = State().McpToken;
	// The servers are fully stopped in between, so the second start has to find the token in the
	// user state and not in a running host.
	FTeskuServers::StopAll();

	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_EQ(State().McpToken, First);
	EXPECT_EQ(FTeskuHttpHost::Get().Token(), First);
	EXPECT_EQ(FTeskuServers::Token(), First);
}

TEST_F(FServersTest, TokenFromTheEnvironmentIsUsedAndNotStored)
{
	// Gives the state a token of its own, to show that the environment wins over it and does not
	// overwrite it.
	State().McpToken = TEXT("stored-token");
	setenv("TESKU_MCP_TOKEN", "from-the-environment", 1);
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_EQ(Utf8(FTeskuHttpHost::Get().Token()), "from-the-environment");
	// The file follows the token in use, not the stored one, so a client that reads it can log in.
	EXPECT_EQ(ReadText(TokenFile()), "from-the-environment");
	EXPECT_EQ(Utf8(State().McpToken), "stored-token");
}

TEST_F(FServersTest, MovesToTheNextFreePortAndSaysSo)
{
	// Asks for a run of neighbouring free ports: the wanted one and each fallback after it.
	// Without that, a port taken by another program could shift the expected result.
	const uint16_t Base = FindFreePorts(FTeskuServers::FallbackPorts + 1);
	ASSERT_NE(Base, 0);
	Settings().McpPort = Base;
	FPortHolder First(Base);
	FPortHolder Second(Base + 1);
	ASSERT_TRUE(First.IsHolding() && Second.IsHolding());

	FLogCapture Log;
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	// Base and Base + 1 are held, so the third try succeeds.
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), Base + 2);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Port %d was busy; Tesku server moved to %d"), (int32)Base, (int32)Base + 2)));
	// One warning for the whole move, with the first and the final port, and not one for each busy
	// port passed.
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
	EXPECT_EQ(State().LastMcpPort, Base + 2);
}

TEST_F(FServersTest, FailsWithPortInUseWhenAllElevenAreTaken)
{
	const uint16_t Base = FindFreePorts(FTeskuServers::FallbackPorts + 1);
	ASSERT_NE(Base, 0);
	Settings().McpPort = Base;
	// A marker value: if the failed start wrote to the remembered ports, it would be gone.
	State().LastMcpPort = 1234;
	std::vector<std::unique_ptr<FPortHolder>> Holders;
	// The bound is inclusive, because the wanted port at offset 0 comes on top of the fallbacks.
	for (int Offset = 0; Offset <= FTeskuServers::FallbackPorts; ++Offset) { Holders.push_back(std::make_unique<FPortHolder>(Base + Offset)); }

	const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
	ASSERT_TRUE(Started.HasError());
	EXPECT_EQ(Utf8(Started.GetError().Code), "port_in_use");
	// The error names the last port tried, not the one that was wanted.
	EXPECT_EQ(Utf8(Started.GetError().Message), "Port " + std::to_string(Base + FTeskuServers::FallbackPorts) + " is already in use.");
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_FALSE(std::filesystem::exists(TokenFile()));
	EXPECT_EQ(State().LastMcpPort, 1234) << "the remembered ports stay";
	// The stored token means that the next start uses the same one, even though this start failed.
	EXPECT_EQ(State().McpToken.Len(), 32) << "a token made during the call stays stored";
}

TEST_F(FServersTest, TheFallbackNeverPassesTheTopPort)
{
	std::vector<std::unique_ptr<FPortHolder>> Holders;
	// Counted in int32, because a uint16_t would wrap from 65535 to 0 and the loop would never
	// end.
	for (int32 Top = 65533; Top <= 65535; ++Top)
	{
		Holders.push_back(std::make_unique<FPortHolder>((uint16_t)Top));
		if (!Holders.back()->IsHolding()) { GTEST_SKIP() << "port " << Top << " is in use on this machine"; }
	}
	// Leaves room for three tries: 65533, 65534 and 65535. One step further would be 65536, which
	// is 0 in 16 bits and would bind to a port of the system's choice. The error therefore has to
	// name 65535 as the last port tried.
	Settings().McpPort = 65533;
	const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
	ASSERT_TRUE(Started.HasError());
	EXPECT_EQ(Utf8(Started.GetError().Code), "port_in_use");
	EXPECT_EQ(Utf8(Started.GetError().Message), "Port 65535 is already in use.");
}

TEST_F(FServersTest, WhatStartsFollowsTheSettings)
{
	// Nothing wanted: nothing starts, nothing is written.
	Settings().bMcpEnabled = false;
	Settings().bControlServerEnabled = false;
	// Having nothing to start counts as success, not as an error.
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "Agent servers off");
	EXPECT_TRUE(State().McpToken.IsEmpty());
	EXPECT_FALSE(std::filesystem::exists(TokenFile()));

	// The user wants control but the project does not allow it.
	Settings().bControlServerEnabled = true;
	// Control needs both the user's setting and the project's permission; with one of them missing
	// the start still succeeds, but no control server comes up.
	ProjectSettings().bAllowControlServer = false;
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_FALSE(FTeskuServers::IsRunning());
	FTeskuServers::StopAll();

	Settings().bMcpEnabled = true;
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
	EXPECT_EQ(State().LastControlPort, 0);
	// StartFromSettings used the project's token and not the fixture's. Get() signs its requests
	// with TokenUtf8, so both copies are taken over from the host.
	Token = FTeskuHttpHost::Get().Token();
	TokenUtf8 = Utf8(Token);
	// 404 and not 401: the token was accepted, and it is the route that is missing.
	EXPECT_EQ(Get("/ping").Status, 404) << "no control route is served";
	FTeskuServers::StopAll();

	// Control alone: the host and the control routes; MCP's port is still remembered.
	ProjectSettings().bAllowControlServer = true;
	WantControlOnly();
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	EXPECT_TRUE(FTeskuControlServer::Get().IsRunning());
	EXPECT_EQ(State().LastMcpPort, Port);
	// Control shares the host's port, so both remembered values are the same.
	EXPECT_EQ(State().LastControlPort, Port);
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "control on 127.0.0.1:" + std::to_string(Port));
	Token = FTeskuHttpHost::Get().Token();
	TokenUtf8 = Utf8(Token);
	EXPECT_EQ(Get("/ping").Status, 200);

	FTeskuServers::StopAll();
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "Agent servers off");
}

TEST_F(FServersTest, ARestartOnAnotherPortKeepsTheRoutesOrSaysTheyAreGone)
{
	WantControlOnly();
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	Token = FTeskuHttpHost::Get().Token();
	TokenUtf8 = Utf8(Token);

	// The first host still listens on Port, so the free port found here is a different one.
	const uint16_t Other = FindFreePort();
	Settings().McpPort = Other;
	// Started again without StopAll, so the running host has to move and take its routes along.
	ASSERT_TRUE(FTeskuServers::StartFromSettings().HasValue());
	// Get() connects to Port, so it has to follow the host.
	Port = Other;
	EXPECT_EQ(FTeskuHttpHost::Get().Port(), Other);
	EXPECT_EQ(Get("/ping").Status, 200) << "the control routes moved with the host";
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "control on 127.0.0.1:" + std::to_string(Other));

	// The host moved by hand onto a port where it cannot listen: it says it is off.
	const uint16_t Busy = FindFreePort();
	FPortHolder Taken(Busy);
	ASSERT_TRUE(Taken.IsHolding());
	// Calls the host directly, which tries just this port; StartFromSettings would have moved on
	// to the next one. The failed start also ends the listener on the old port, so the checks
	// below expect both servers to be off.
	EXPECT_TRUE(FTeskuHttpHost::Get().Start(Busy, Token).HasError());
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "Agent servers off");
}

TEST_F(FServersTest, StatusLineNamesOnlyWhatIsServed)
{
	// The host listens but has no control routes yet. That is a state of its own, with its own
	// wording, and not the same as being off.
	StartHost();
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "No agent routes on 127.0.0.1:" + std::to_string(Port));
	ASSERT_TRUE(FTeskuControlServer::Get().Start());
	// The same host on the same port is described differently as soon as the control routes are
	// added.
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()), "control on 127.0.0.1:" + std::to_string(Port));
}
