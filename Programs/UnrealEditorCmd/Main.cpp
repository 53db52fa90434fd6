// UnrealEditor-Cmd: the command-line editor of the stand-in.
//   UnrealEditor-Cmd [Project.uproject | -project=DIR] -run=NAME [key=value ...]
// Loads the plug-in's modules in the order of their loading phases, raises the engine's
// post-initialisation event, runs the commandlet's Main with the rest of the command line,
// shuts the modules down and exits with the commandlet's result.
#include "CoreMinimal.h"

#include "Commandlets.h"
#include "CoreGlobals.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

namespace
{
	int32 PhaseOrder(const FString& Phase)
	{
		static const TCHAR* const Phases[] = {
			TEXT("EarliestPossible"), TEXT("PostConfigInit"), TEXT("PostSplashScreen"), TEXT("PreEarlyLoadingScreen"),
			TEXT("PreLoadingScreen"), TEXT("PreDefault"), TEXT("Default"), TEXT("PostDefault"), TEXT("PostEngineInit"),
		};
		for (int32 Index = 0; Index < (int32)UE_ARRAY_COUNT(Phases); ++Index)
		{
			if (Phase == Phases[Index]) { return Index; }
		}
		return 6; // an unset phase is Default
	}

	void LoadPluginModules()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
		if (!Plugin.IsValid())
		{
			UE_LOG(LogCore, Warning, TEXT("The Tesku plug-in was not found; no plug-in module is loaded."));
			return;
		}
		TArray<FModuleDescriptor> Modules = Plugin->GetDescriptor().Modules;
		Modules.StableSort([](const FModuleDescriptor& A, const FModuleDescriptor& B) { return PhaseOrder(A.LoadingPhase) < PhaseOrder(B.LoadingPhase); });
		for (const FModuleDescriptor& Module : Modules)
		{
			if (!FModuleManager::Get().ModuleExists(*Module.Name.ToString()))
			{
				UE_LOG(LogCore, Warning, TEXT("Module %s is not part of this program."), *Module.Name.ToString());
				continue;
			}
			FModuleManager::Get().LoadModule(Module.Name);
		}
	}

	void PrintUsage()
	{
		UE_LOG(LogCore, Display, TEXT("Usage: UnrealEditor-Cmd [Project.uproject | -project=DIR] -run=NAME [key=value ...]"));
		UE_LOG(LogCore, Display, TEXT("Commandlets: %s"), *FString::Join(UnrealEditorCmd::ListCommandlets(), TEXT(", ")));
	}
}

int main(int ArgC, char** ArgV)
{
	FCommandLine::Set(*FCommandLine::BuildFromArgV(nullptr, ArgC, ArgV, nullptr));
	// A first argument that is no switch names the project, as for the engine's editor.
	if (ArgC > 1 && ArgV[1][0] != '-' && !FString(ArgV[1]).Contains(TEXT("=")))
	{
		FPaths::SetProjectFilePath(FPaths::ConvertRelativePathToFull(FString(ArgV[1])));
	}

	FEngineLoop::Init();
	FEngineLoop::InstallSignalHandlers();
	SetIsRunningCommandlet(true);

	FString CommandletName;
	if (!FParse::Value(FCommandLine::Get(), TEXT("-run="), CommandletName) || CommandletName.IsEmpty())
	{
		PrintUsage();
		return 1;
	}
	const UnrealEditorCmd::FCommandletMain Commandlet = UnrealEditorCmd::FindCommandlet(CommandletName);
	if (!Commandlet)
	{
		UE_LOG(LogCore, Error, TEXT("%s looked like a commandlet, but we could not find the class."), *CommandletName);
		PrintUsage();
		return 1;
	}

	LoadPluginModules();
	FCoreDelegates::OnPostEngineInit.Broadcast();

	// The commandlet gets the command line after its own switch, as the engine hands it over.
	FString Params = FCommandLine::Get();
	const int32 RunAt = Params.Find(TEXT("-run="));
	if (RunAt != INDEX_NONE)
	{
		Params = Params.Mid(RunAt);
		int32 Space = INDEX_NONE;
		Params = Params.FindChar(TEXT(' '), Space) ? Params.Mid(Space + 1) : FString();
	}
	const int32 Result = Commandlet(Params);

	FEngineLoop::PreExit();
	FModuleManager::Get().UnloadModulesAtShutdown();
	FEngineLoop::Exit();
	return Result;
}
