#include "Commandlets/TeskuServeCommandlet.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/EngineLoop.h"
#include "Misc/Parse.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Server/TeskuServers.h"
#include "TeskuLog.h"

IMPLEMENT_CLASS(UTeskuServeCommandlet)

std::atomic<bool> UTeskuServeCommandlet::bShutdownRequested{false};

UTeskuServeCommandlet::UTeskuServeCommandlet()
{
	IsServer = false;
	IsClient = false;
	IsEditor = true;
	LogToConsole = true;
	ShowErrorCount = true;
}

void UTeskuServeCommandlet::RequestShutdown()
{
	bShutdownRequested.store(true);
}

bool UTeskuServeCommandlet::IsShutdownRequested()
{
	return bShutdownRequested.load();
}

void UTeskuServeCommandlet::RegisterShutdownCommand()
{
	if (FTeskuCommandRegistry::Get().Find(FName(TEXT("shutdown")))) { return; }
	FTeskuCommandBuilder(TEXT("shutdown"))
		.Desc(TEXT("Stop the headless Tesku server session."))
		.Group(TEXT("session"))
		.LocalOnly(true)
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
		{
			RequestShutdown();
			TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetBoolField(TEXT("shutting_down"), true);
			return MakeValue(Result);
		})
		.Register();
}

int32 UTeskuServeCommandlet::Main(const FString& Params)
{
	int32 Port = FTeskuHttpHost::DefaultPort;
	FParse::Value(*Params, TEXT("port="), Port);
	// A command line can be read by every user of this computer, so the token never comes from it.
	FString Given;
	if (FParse::Value(*Params, TEXT("token="), Given) && !Given.IsEmpty())
	{
		UE_LOG(LogTesku, Error, TEXT("TeskuServe: token= is refused: every user of this computer can read a command line. Set the environment variable TESKU_MCP_TOKEN instead, or leave the token out to use the project's own, written to %s (a file only you can read)."),
			*FTeskuServers::TokenFilePath());
		return 1;
	}
	const FString Token = FTeskuServers::Token();

	FTeskuCoreCommands::RegisterAll();
	RegisterShutdownCommand();

	// Clients read the project's token from its private file; without it nobody could connect.
	const TValueOrError<void, FTeskuError> Published = FTeskuServers::PublishToken(Token);
	if (Published.HasError())
	{
		UE_LOG(LogTesku, Error, TEXT("TeskuServe: %s"), *Published.GetError().Message);
		return 1;
	}
	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	const TValueOrError<void, FTeskuError> Started = Host.Start(Port, Token);
	if (Started.HasError())
	{
		UE_LOG(LogTesku, Error, TEXT("TeskuServe: %s"), *Started.GetError().Message);
		return 1;
	}
	const bool bControl = FTeskuControlServer::Get().Start();
	const bool bMcp = FTeskuMcpServer::Get().Start();
	// Names only the routes that are really served.
	const TCHAR* Routes = bControl && bMcp ? TEXT("control + /mcp") : bControl ? TEXT("control") : bMcp ? TEXT("/mcp") : TEXT("no routes");

	UE_LOG(LogTesku, Display, TEXT("TeskuServe listening on http://127.0.0.1:%d (%s). %d commands. Send `shutdown` to stop."),
		Host.Port(), Routes, FTeskuCommandRegistry::Get().Num());

	// The engine loop runs the game-thread tasks, the core ticker (the HTTP server, the held
	// replies) and the HTTP manager on every pass.
	bShutdownRequested.store(false);
	double Last = FPlatformTime::Seconds();
	while (!bShutdownRequested.load() && !IsEngineExitRequested())
	{
		const double Now = FPlatformTime::Seconds();
		FEngineLoop::Tick((float)(Now - Last));
		// The next pass runs as soon as a request or a task arrives, or a frame after this one.
		FEngineLoop::WaitForWork(Now + TickIntervalSeconds - FPlatformTime::Seconds());
		Last = Now;
	}

	// Replies already made are written as the servers stop; only replies still held (a wait) get
	// a few more ticks, so with nothing held the stop does not wait at all.
	for (int32 Tick = 0; Tick < DrainTicks && Host.PendingCount() > 0; ++Tick)
	{
		FTSTicker::GetCoreTicker().Tick(TickIntervalSeconds);
		FPlatformProcess::Sleep(TickIntervalSeconds);
	}
	FTeskuServers::StopAll();
	UE_LOG(LogTesku, Display, TEXT("TeskuServe stopped."));
	return 0;
}
