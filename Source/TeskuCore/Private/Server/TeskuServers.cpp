/*
 * Brings up one shared HTTP host and puts the control and MCP servers on it, as the settings ask.
 * A start settles the token and port first, with the environment ahead of stored values, then
 * finds a free port, publishes the token in a private file, starts the wanted servers and records
 * the port really used. If the token cannot reach clients, the host is stopped again. Stopping
 * takes the servers down before the host.
 */
#include "Server/TeskuServers.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/Paths.h"
#include "PlatformDataProtection.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuMcpServer.h"
#include "Settings/TeskuProjectSettings.h"
#include "Settings/TeskuProjectUserState.h"
#include "Settings/TeskuSettings.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"

namespace
{
	/**
	 * Reads "+12", "-3", "9900.7" (the digits before the point) as a port number. Text without a
	 * digit ("-", "+", ".") or with anything else is no number: reading it as 0 would let the system
	 * pick an ephemeral port. Very long numbers are held far outside the port range.
	 */
	bool ParsePortText(const FString& Text, int32& OutPort)
	{
		int32 Index = 0;
		bool bNegative = false;
		if (Index < Text.Len() && (Text[Index] == TEXT('+') || Text[Index] == TEXT('-')))
		{
			bNegative = Text[Index] == TEXT('-');
			++Index;
		}
		bool bDot = false;
		bool bDigit = false;
		int64 Whole = 0;
		for (; Index < Text.Len(); ++Index)
		{
			const TCHAR Char = Text[Index];
			if (Char == TEXT('.'))
			{
				if (bDot) { return false; }
				bDot = true;
				continue;
			}
			if (Char < TEXT('0') || Char > TEXT('9')) { return false; }
			bDigit = true;
			// Digits after the point are checked but not added, so "9900.7" gives 9900. Once the
			// value reaches 100000000 further digits are ignored, so it stays at nine digits at
			// most and fits the int32 cast below.
			if (!bDot && Whole < 100000000) { Whole = Whole * 10 + (Char - TEXT('0')); }
		}
		if (!bDigit) { return false; }
		OutPort = (int32)(bNegative ? -Whole : Whole);
		return true;
	}

	// Tells a busy port, where the next one is worth trying, from other start errors, where it is
	// not.
	bool IsPortInUse(const FTeskuError& Error)
	{
		return Error.Code.Equals(TEXT("port_in_use"), ESearchCase::IgnoreCase);
	}

}

// False means no token was written by this call; the reason is logged here, and PublishToken
// decides whether that is fatal.
bool FTeskuServers::WriteTokenFile(const FString& Token)
{
	const FString Path = TokenFilePath();
	const FString Folder = FPaths::GetPath(Path);
	// The token opens every local route: its folder and file stay the user's own.
	if (!IFileManager::Get().MakeDirectory(*Folder, true) || !FPlatformDataProtection::RestrictToCurrentUser(Folder))
	{
		UE_LOG(LogTesku, Warning, TEXT("The token folder %s could not be made private; the token file was not written"), *Folder);
		return false;
	}
	FString Error;
	if (!FTeskuFiles::WriteStringAtomically(Path, Token, FTeskuFiles::EAccess::Private, &Error))
	{
		UE_LOG(LogTesku, Warning, TEXT("The token file was not written: %s"), *Error);
		return false;
	}
	return true;
}

// The file is tried first, even when the environment sets the token. A failed write is accepted
// only if TESKU_MCP_TOKEN is set, because clients can then get the token from there.
TValueOrError<void, FTeskuError> FTeskuServers::PublishToken(const FString& Token)
{
	if (WriteTokenFile(Token) || !FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_MCP_TOKEN")).IsEmpty()) { return MakeValue(); }
	return MakeError(FTeskuError::Service(FString::Printf(
		TEXT("The local servers' token could not be saved in %s, so no client could connect. Make that folder writable, or set TESKU_MCP_TOKEN."),
		*FPaths::GetPath(TokenFilePath())), TEXT("token_not_saved")));
}

int32 FTeskuServers::Port()
{
	const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_MCP_PORT"));
	int32 Parsed = 0;
	// Text that is no number, such as "99x", is ignored and the setting is used, as if the
	// variable were not set.
	if (!FromEnvironment.IsEmpty() && ParsePortText(FromEnvironment, Parsed)) { return Parsed; }
	const UTeskuSettings* Settings = UTeskuSettings::Get();
	return Settings ? Settings->McpPort : FTeskuHttpHost::DefaultPort;
}

// An environment token is used as it is and not stored. Otherwise a token is made on first use and
// saved, so clients keep working after a restart. The result is empty when there is no user state
// to hold one.
FString FTeskuServers::Token()
{
	const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_MCP_TOKEN"));
	if (!FromEnvironment.IsEmpty()) { return FromEnvironment; }

	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	if (!State) { return FString(); }
	if (State->McpToken.IsEmpty())
	{
		State->McpToken = FTeskuHttpHost::MakeToken();
		State->Save();
	}
	return State->McpToken;
}

FString FTeskuServers::TokenFilePath()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("mcp_token.txt"));
}

TValueOrError<void, FTeskuError> FTeskuServers::StartFromSettings()
{
	const UTeskuSettings* Settings = UTeskuSettings::Get();
	if (!Settings) { return MakeError(FTeskuError::Internal(TEXT("The Tesku settings are not available."))); }
	// Control needs both the user's setting and the project's permission; MCP needs only the
	// user's setting.
	const bool bWantControl = Settings->bControlServerEnabled && UTeskuProjectSettings::Get().bAllowControlServer;
	const bool bWantMcp = Settings->bMcpEnabled;
	// Nothing wanted is a success, and no port is opened or token made.
	if (!bWantControl && !bWantMcp) { return MakeValue(); }

	const FString TheToken = Token();
	const int32 FirstPort = Port();

	FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	TValueOrError<void, FTeskuError> Started = Host.Start(FirstPort, TheToken);
	// The ports tried never pass the top of the range.
	const int32 LastPort = FMath::Min(FirstPort + FallbackPorts, FTeskuHttpHost::MaxPort);
	// Goes on only while the error is a busy port; any other error ends the search and is
	// returned. When FirstPort is already MaxPort, there is no candidate left to try.
	for (int32 Candidate = FirstPort + 1; Started.HasError() && IsPortInUse(Started.GetError()) && Candidate <= LastPort; ++Candidate)
	{
		Started = Host.Start(Candidate, TheToken);
		if (Started.HasValue()) { UE_LOG(LogTesku, Warning, TEXT("Port %d was busy; Tesku server moved to %d"), FirstPort, Candidate); }
	}
	if (Started.HasError()) { return Started; }
	TValueOrError<void, FTeskuError> Published = PublishToken(TheToken);
	if (Published.HasError())
	{
		// The host is already listening here, so it must be stopped, or it would keep the port
		// with a token no client can read.
		Host.Stop();
		return Published;
	}

	// The servers come after the host because their routes need its router. Their outcome is not
	// checked here; StatusLine tells which of them run.
	if (bWantControl) { FTeskuControlServer::Get().Start(); }
	if (bWantMcp) { FTeskuMcpServer::Get().Start(); }

	if (UTeskuProjectUserState* State = UTeskuProjectUserState::Get())
	{
		// Taken from the host, not from FirstPort, since the fallback loop may have moved it. A
		// control port of 0 records that control was not wanted.
		State->LastMcpPort = Host.Port();
		State->LastControlPort = bWantControl ? Host.Port() : 0;
		State->Save();
	}
	return MakeValue();
}

// Servers stop first, while the host they sit on is still there.
void FTeskuServers::StopAll()
{
	FTeskuMcpServer::Get().Stop();
	FTeskuControlServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
}

// Speaks for the host only: it can be true while neither server is running.
bool FTeskuServers::IsRunning()
{
	return FTeskuHttpHost::Get().IsRunning();
}

FString FTeskuServers::StatusLine()
{
	const FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	if (!Host.IsRunning()) { return TEXT("Agent servers off"); }
	const bool bMcp = FTeskuMcpServer::Get().IsRunning();
	const bool bControl = FTeskuControlServer::Get().IsRunning();
	// The host may listen with no server's routes on it (they failed to bind): say so, claim none.
	if (!bMcp && !bControl) { return FString::Printf(TEXT("No agent routes on 127.0.0.1:%d"), Host.Port()); }
	const TCHAR* Control = bControl ? (bMcp ? TEXT(" + control") : TEXT("control")) : TEXT("");
	return FString::Printf(TEXT("%s%s on 127.0.0.1:%d"), bMcp ? TEXT("MCP") : TEXT(""), Control, Host.Port());
}
