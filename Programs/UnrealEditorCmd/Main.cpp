// UnrealEditor-Cmd: the command-line editor of the stand-in.
//   UnrealEditor-Cmd [Project.uproject | -project=DIR] -run=NAME [key=value ...]
//   UnrealEditor-Cmd [Project.uproject | -project=DIR] [-ExecCmds="a; b"]
// With -run= it loads the plug-in's modules in the order of their loading phases, raises the
// engine's post-initialisation event, runs the commandlet's Main with the rest of the command
// line, shuts the modules down and exits with the commandlet's result. Without it, it boots the
// headless editor on the project and runs until asked to stop.
#include "CoreMinimal.h"

#include "Commandlets.h"
#include "CoreGlobals.h"
#include "Editor/EditorBoot.h"
#include "HeadlessEditor.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PluginModules.h"

namespace
{
	void PrintUsage()
	{
		UE_LOG(LogCore, Display, TEXT("Usage: UnrealEditor-Cmd [Project.uproject | -project=DIR] [-run=NAME [key=value ...] | -ExecCmds=\"a; b\"]"));
		UE_LOG(LogCore, Display, TEXT("Commandlets: %s"), *FString::Join(UnrealEditorCmd::ListCommandlets(), TEXT(", ")));
	}

	int32 RunCommandlet(const FString& CommandletName)
	{
		const UnrealEditorCmd::FCommandletMain Commandlet = UnrealEditorCmd::FindCommandlet(CommandletName);
		if (!Commandlet)
		{
			UE_LOG(LogCore, Error, TEXT("%s looked like a commandlet, but we could not find the class."), *CommandletName);
			PrintUsage();
			return 1;
		}

		UE::Editor::Boot(EEditorBootMode::Commandlet);
		const TArray<FName> Loaded = UnrealEditorCmd::LoadPluginModules(UnrealEditorCmd::EPluginPhases::All);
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
		UnrealEditorCmd::UnloadPluginModules(Loaded);
		FModuleManager::Get().UnloadModulesAtShutdown();
		UE::Editor::Shutdown();
		FEngineLoop::Exit();
		return Result;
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

	if (FParse::Param(FCommandLine::Get(), TEXT("help")))
	{
		PrintUsage();
		return 0;
	}
	FString CommandletName;
	if (FParse::Value(FCommandLine::Get(), TEXT("-run="), CommandletName))
	{
		if (CommandletName.IsEmpty())
		{
			PrintUsage();
			return 1;
		}
		SetIsRunningCommandlet(true);
		return RunCommandlet(CommandletName);
	}
	return UnrealEditorCmd::RunHeadlessEditor();
}
