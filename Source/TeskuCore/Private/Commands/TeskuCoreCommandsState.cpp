// The get_state object and the providers through which other modules add their blocks to it.
#include "Commands/TeskuCoreCommands.h"

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Server/TeskuHttpHost.h"
#include "Settings/TeskuConfig.h"
#include "TeskuVersion.h"

namespace
{
	/** Game thread only, like every function that touches it. Names compare without regard to case. */
	TMap<FString, TFunction<void(FJsonObject&)>>& StateProviders()
	{
		// Built on the first call, so a module can register a provider without depending on the
		// order in which static objects are constructed.
		static TMap<FString, TFunction<void(FJsonObject&)>> Providers;
		return Providers;
	}

	// The port is written whether or not the host runs. mcp_url is empty text while it is stopped,
	// so a reader need not test for a missing field.
	TSharedPtr<FJsonObject> ServersBlock()
	{
		const FTeskuHttpHost& Host = FTeskuHttpHost::Get();
		const bool bRunning = Host.IsRunning();
		TSharedPtr<FJsonObject> Servers = MakeShared<FJsonObject>();
		Servers->SetBoolField(TEXT("running"), bRunning);
		Servers->SetNumberField(TEXT("port"), Host.Port());
		Servers->SetStringField(TEXT("mcp_url"), bRunning ? FString::Printf(TEXT("http://127.0.0.1:%d/mcp"), Host.Port()) : FString());
		return Servers;
	}
}

bool FTeskuCoreCommands::IsBackgroundEditor()
{
	// Parsed once and kept, since the switch is fixed when the process starts.
	static const bool bNullRhi = FParse::Param(FCommandLine::Get(), TEXT("nullrhi"));
	// A commandlet counts as background only if it may not render. One started with rendering
	// allowed is still background when -nullrhi is given.
	return (IsRunningCommandlet() && !IsAllowCommandletRendering()) || IsRunningDedicatedServer() || bNullRhi;
}

void FTeskuCoreCommands::AddStateProvider(const FString& Name, TFunction<void(FJsonObject&)> Writer)
{
	// Adding under a name already in the map replaces the earlier writer, so two modules must not
	// share a name.
	StateProviders().Add(Name, MoveTemp(Writer));
}

void FTeskuCoreCommands::RemoveStateProvider(const FString& Name)
{
	// A name that is not registered is ignored, so removal may be repeated.
	StateProviders().Remove(Name);
}

TSharedPtr<FJsonObject> FTeskuCoreCommands::BuildState()
{
	const FString Version = FTeskuVersion::Get();
	const FString UnrealVersion = FTeskuVersion::Engine();
	const bool bBackground = IsBackgroundEditor();

	TSharedPtr<FJsonObject> State = MakeShared<FJsonObject>();
	State->SetStringField(TEXT("version"), Version);
	State->SetStringField(TEXT("app"), TEXT("unreal"));
	State->SetStringField(TEXT("unreal_version"), UnrealVersion);
	State->SetBoolField(TEXT("background"), bBackground);
	State->SetObjectField(TEXT("configuration"), FTeskuConfig::Describe(Version, UnrealVersion, bBackground));
	State->SetObjectField(TEXT("account"), FTeskuAccountState::Get().ToJson());
	State->SetObjectField(TEXT("prices"), FTeskuAccountState::Get().Prices());
	State->SetObjectField(TEXT("servers"), ServersBlock());

	TArray<TSharedPtr<FJsonValue>> Running;
	TSharedPtr<FJsonObject> Busy = MakeShared<FJsonObject>();
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		Running.Add(MakeShared<FJsonValueObject>(Job->Snapshot(-1, false)));
		// A job without a busy key shows up in running_jobs only. The busy object maps key to job
		// id, so it holds one id per key.
		if (!Job->BusyKey.IsNone())
		{
			Busy->SetStringField(Job->BusyKey.ToString(), Job->Id);
		}
	}
	State->SetArrayField(TEXT("running_jobs"), Running);
	State->SetObjectField(TEXT("busy"), Busy);
	State->SetNumberField(TEXT("commands"), FTeskuCommandRegistry::Get().Num());

	// A copy, so a writer that adds or removes providers does not pull the map from under the walk.
	const TMap<FString, TFunction<void(FJsonObject&)>> Providers = StateProviders();
	// Providers run after the built-in fields are set, so one that writes an existing name such as
	// "servers" replaces that block. Because of the copy, a provider removed during the walk is
	// still called this time, and one added is first called by the next BuildState.
	for (const auto& Provider : Providers)
	{
		// An empty function can be registered, and calling one would assert.
		if (Provider.Value)
		{
			Provider.Value(*State);
		}
	}
	return State;
}
