// The serve commandlet run inside the test process: what it registers and starts, its lines, and
// how it ends. The process tests beside this one run it as the real program.
#include <gtest/gtest.h>

#include "Async/Async.h"
#include "Commandlets/TeskuServeCommandlet.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "UObject/UObjectGlobals.h"

using namespace ServerTest;

namespace
{
	// A snapshot of the servers' state while Main is still in its loop. It has to be taken from
	// inside the run, because both servers are stopped again by the time Main returns 0. After a
	// failed start it is filled by the extra pass in RunServe and shows the state after Main.
	struct FObserved
	{
		bool bHostRunning = false;
		int32 HostPort = 0;
		FString HostToken;
		bool bControlRunning = false;
		bool bShutdownLocalOnly = false;
	};

	class FServeCommandletTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			// Has to come first: the base SetUp unsets TESKU_MCP_TOKEN and makes the TokenUtf8
			// that is exported next.
			FServerTest::SetUp();
			// The token comes from the environment, never from the command line.
			setenv("TESKU_MCP_TOKEN", TokenUtf8.c_str(), 1);
		}

		void TearDown() override
		{
			unsetenv("TESKU_MCP_TOKEN");
			FServerTest::TearDown();
		}

		/** Runs Main; the first pass of its loop records what runs, then asks it to stop. */
		int32 RunServe(const FString& Params, FObserved& OutObserved)
		{
			// Queued before Main, since Main blocks this thread until a stop is requested and
			// nothing after the call could ask for one. The lambda holds a reference to the
			// caller's FObserved, so it must have run before RunServe returns; a task left in the
			// queue would write to a dead stack frame in a later test.
			AsyncTask(ENamedThreads::GameThread, [&OutObserved]()
			{
				OutObserved.bHostRunning = FTeskuHttpHost::Get().IsRunning();
				OutObserved.HostPort = FTeskuHttpHost::Get().Port();
				OutObserved.HostToken = FTeskuHttpHost::Get().Token();
				OutObserved.bControlRunning = FTeskuControlServer::Get().IsRunning();
				const FTeskuCommand* Shutdown = FTeskuCommandRegistry::Get().Find(FName(TEXT("shutdown")));
				// Find gives a null pointer for an unknown name, so false covers both a missing
				// shutdown command and one that remote callers may use.
				OutObserved.bShutdownLocalOnly = Shutdown && Shutdown->bLocalOnly;
				// Comes last, so that everything above is read before the loop learns that it
				// should end.
				UTeskuServeCommandlet::RequestShutdown();
			});
			UTeskuServeCommandlet* Commandlet = NewObject<UTeskuServeCommandlet>();
			const int32 Result = Commandlet->Main(Params);
			// A start that failed leaves the task for the next pass: run it now.
			UE::Testing::PumpOnce();
			return Result;
		}
	};
}

TEST_F(FServeCommandletTest, ServesOnTheGivenPortUntilAskedToStop)
{
	// Made before the run so that it holds the lines logged at the start as well as those at the
	// stop.
	FLogCapture Log;
	FObserved Observed;
	EXPECT_EQ(RunServe(FString::Printf(TEXT("-port=%d"), Port), Observed), 0);
	EXPECT_TRUE(Observed.bHostRunning);
	EXPECT_EQ(Observed.HostPort, Port);
	EXPECT_EQ(Observed.HostToken, Token);
	EXPECT_TRUE(Observed.bControlRunning);
	EXPECT_TRUE(Observed.bShutdownLocalOnly);

	// Read after Main has returned: the commands stay registered when the servers stop, so this
	// count has to match the one in the listening line.
	const int32 Commands = FTeskuCommandRegistry::Get().Num();
	EXPECT_TRUE(FTeskuCommandRegistry::Get().Contains(FName(TEXT("get_state")))) << "the core commands are registered";
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("TeskuServe listening on http://127.0.0.1:%d (control + /mcp). %d commands. Send `shutdown` to stop."), Port, Commands)));
	EXPECT_TRUE(Log.Contains(TEXT("TeskuServe stopped.")));
	EXPECT_FALSE(FTeskuHttpHost::Get().IsRunning());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
	// No captured line may carry the token, whatever its category or verbosity.
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(Token)) << Utf8(Line.Message); }
}

TEST_F(FServeCommandletTest, WithNothingHeldTheStopWaitsForNothing)
{
	int32 TicksAfterTheRequest = 0;
	// A delay of 0 makes the ticker fire on each pass, and returning true keeps it registered.
	// Passes before the request add 0 and later ones add 1, so the sum is the number of passes
	// that Main needed to wind down, plus the one RunServe pumps itself.
	const FTSTicker::FDelegateHandle Counter = FTSTicker::GetCoreTicker().AddTicker(TEXT("TicksAfterShutdown"), 0.0f, [&TicksAfterTheRequest](float)
	{
		TicksAfterTheRequest += UTeskuServeCommandlet::IsShutdownRequested() ? 1 : 0;
		return true;
	});
	FObserved Observed;
	EXPECT_EQ(RunServe(FString::Printf(TEXT("-port=%d"), Port), Observed), 0);
	// The ticker writes to a local of this test, so it has to be gone before the test returns.
	FTSTicker::RemoveTicker(Counter);
	// The pass that asked, and the test's own pass after Main: no drain of its own.
	EXPECT_LE(TicksAfterTheRequest, 2);
}

TEST_F(FServeCommandletTest, ABusyPortEndsWithOneErrorLineAndResultOne)
{
	// Taken before the run, so the commandlet meets a busy port. Unlike
	// FTeskuServers::StartFromSettings, which moves on to later ports, it is expected to give up
	// and name this very port.
	FPortHolder Holder(Port);
	ASSERT_TRUE(Holder.IsHolding());
	FLogCapture Log;
	FObserved Observed;
	// Written without the leading dash here and as -port= in other tests; both spellings have to
	// work.
	EXPECT_EQ(RunServe(FString::Printf(TEXT("port=%d"), Port), Observed), 1);
	EXPECT_EQ(Log.Count(ELogVerbosity::Error, FName(TEXT("LogTesku"))), 1);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("TeskuServe: Port %d is already in use."), Port)));
	EXPECT_FALSE(Log.Contains(TEXT("TeskuServe listening")));
	EXPECT_FALSE(FTeskuHttpHost::Get().IsRunning());
}

TEST_F(FServeCommandletTest, PortZeroIsRefusedNotBoundToAnyPort)
{
	FLogCapture Log;
	FObserved Observed;
	// For a socket, port 0 means that the system picks a free one. The server would then listen
	// where no client expects it, so 0 has to fail the range check before anything is bound.
	EXPECT_EQ(RunServe(TEXT("port=0"), Observed), 1);
	EXPECT_TRUE(Log.Contains(TEXT("TeskuServe: Port 0 is outside 1024 to 65535.")));
}

TEST_F(FServeCommandletTest, ATokenOnTheCommandLineIsRefusedWithWhereToPutIt)
{
	// Every user of the computer can read a process's command line.
	FLogCapture Log;
	FObserved Observed;
	// SetUp has already put the same token in the environment, so the refusal comes from the
	// parameter being there and not from a lack of a token.
	EXPECT_EQ(RunServe(FString::Printf(TEXT("port=%d token=%s"), Port, *Token), Observed), 1);
	EXPECT_FALSE(FTeskuHttpHost::Get().IsRunning());
	EXPECT_EQ(Log.Count(ELogVerbosity::Error, FName(TEXT("LogTesku"))), 1);
	EXPECT_TRUE(Log.Contains(TEXT("token= is refused")));
	EXPECT_TRUE(Log.Contains(TEXT("TESKU_MCP_TOKEN")));
	// The error has to name the parameter without repeating its value, or the token would end up
	// in the log.
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(Token)) << Utf8(Line.Message); }
}

TEST_F(FServeCommandletTest, WithoutATokenItUsesTheProjectsToken)
{
	// Replaces the value SetUp exported with one that differs from Token, so the result shows
	// which source was used.
	setenv("TESKU_MCP_TOKEN", "environment-token-0123456789", 1);
	FObserved Observed;
	// An empty token= counts as not given: it is neither refused like a filled one nor used as an
	// empty token.
	EXPECT_EQ(RunServe(FString::Printf(TEXT("port=%d token="), Port), Observed), 0);
	EXPECT_EQ(Utf8(Observed.HostToken), "environment-token-0123456789");

	// With the variable gone as well, the project's stored token is next in line.
	unsetenv("TESKU_MCP_TOKEN");
	EXPECT_EQ(RunServe(FString::Printf(TEXT("port=%d"), Port), Observed), 0);
	EXPECT_EQ(Observed.HostToken, UTeskuProjectUserState::Get()->McpToken);
	EXPECT_EQ(Observed.HostToken.Len(), 32);
}

TEST_F(FServeCommandletTest, AShutdownCommandRegisteredBeforeStaysInForce)
{
	FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	// The registry is shared by the whole process and may still hold a shutdown command from an
	// earlier run. It is emptied so that the one registered below is there first.
	Registry.Reset();
	RegisterTestCommands();
	FTeskuCommandBuilder(TEXT("shutdown"))
		.Desc(TEXT("Someone else's shutdown."))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(MakeShared<FJsonObject>()); })
		.Register();

	FObserved Observed;
	// Still ends with 0 although the foreign handler stops nothing, because RunServe calls
	// RequestShutdown directly and not through the command.
	EXPECT_EQ(RunServe(FString::Printf(TEXT("port=%d"), Port), Observed), 0);
	// The description tells whose registration survived the run.
	EXPECT_EQ(Utf8(Registry.Find(FName(TEXT("shutdown")))->Description), "Someone else's shutdown.");
	// Drops the foreign command, which would otherwise stay in force for the tests that follow.
	Registry.Reset();
	RegisterTestCommands();
}

TEST_F(FServeCommandletTest, ShutdownAnswersAndIsRefusedRemotely)
{
	FObserved Observed;
	// This run is what registers the command. It outlives Main, so the calls below go straight to
	// the registry with no server running.
	ASSERT_EQ(RunServe(FString::Printf(TEXT("port=%d"), Port), Observed), 0);

	const FTeskuEnvelope Remote = FTeskuCommandRegistry::Get().Execute(FName(TEXT("shutdown")), nullptr, ETeskuScope::Remote, 1.0);
	EXPECT_FALSE(Remote.Ok());
	EXPECT_EQ(Remote.StatusCode, 403);

	const FTeskuEnvelope Local = FTeskuCommandRegistry::Get().Execute(FName(TEXT("shutdown")), nullptr, ETeskuScope::Local, 1.0);
	EXPECT_EQ(Local.ToString(false).ToUtf8(), "{\"ok\":true,\"result\":{\"shutting_down\":true}}");
	EXPECT_TRUE(UTeskuServeCommandlet::IsShutdownRequested());
}

TEST(TeskuServeCommandlet, FlagsAndClassName)
{
	// Reads the class default object, which carries the flags as the constructor left them.
	const UTeskuServeCommandlet* Defaults = GetDefault<UTeskuServeCommandlet>();
	EXPECT_FALSE(Defaults->IsServer);
	EXPECT_FALSE(Defaults->IsClient);
	EXPECT_TRUE(Defaults->IsEditor);
	EXPECT_TRUE(Defaults->LogToConsole);
	EXPECT_TRUE(Defaults->ShowErrorCount);
	// The reflected name has no U prefix. The process tests start the commandlet with
	// -run=TeskuServe, so a renamed class would break that command line too.
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("TeskuServeCommandlet")), UTeskuServeCommandlet::StaticClass());
	EXPECT_EQ(Utf8(UTeskuServeCommandlet::StaticClass()->GetPathName()), "/Script/TeskuCore.TeskuServeCommandlet");
}
