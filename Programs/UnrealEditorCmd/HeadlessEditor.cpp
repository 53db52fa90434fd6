/*
 * Runs the editor without a window from start to exit. Plug-in modules start in two groups around
 * the engine's boot, and the names of both groups collect in one list that drives the unloading at
 * the end. Between the groups the asset scan is finished and the startup map opened, so late
 * modules find both ready. After the console commands the engine loop blocks until an exit is
 * requested, then the shutdown steps run in a fixed order.
 */
#include "HeadlessEditor.h"

#include "CoreGlobals.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "PluginModules.h"
#include "Testing/AssetRegistryTesting.h"

namespace UnrealEditorCmd
{
	TArray<FString> SplitExecCmds(const FString& Value)
	{
		TArray<FString> Parts;
		Value.ParseIntoArray(Parts, TEXT(";"), true);
		TArray<FString> Commands;
		for (const FString& Part : Parts)
		{
			const FString Command = Part.TrimStartAndEnd();
			// Culling in the split drops only parts with no characters; a part of blanks, as in
			// "a; ;b", becomes empty by trimming and is dropped here.
			if (!Command.IsEmpty()) { Commands.Add(Command); }
		}
		return Commands;
	}

	FString GetEditorStartupMap()
	{
		// Stays empty when the setting is absent, which the caller takes as no map to open.
		FString Map;
		GConfig->GetString(TEXT("/Script/EngineSettings.GameMapsSettings"), TEXT("EditorStartupMap"), Map, GEngineIni);
		// A soft object path ("/Game/Maps/Sample.Sample") names its package before the dot.
		int32 Dot = INDEX_NONE;
		if (Map.FindChar(TEXT('.'), Dot)) { Map.LeftInline(Dot); }
		return Map.TrimStartAndEnd();
	}

	/** Nobody is there to ask whether to save, so, as the unattended editor does, nothing is saved; what is dropped is named once. */
	void WarnOfUnsavedPackages()
	{
		TArray<UPackage*> Maps;
		TArray<UPackage*> Content;
		UEditorLoadingAndSavingUtils::GetDirtyMapPackages(Maps);
		UEditorLoadingAndSavingUtils::GetDirtyContentPackages(Content);
		Maps.Append(Content);
		TArray<FString> Names;
		for (const UPackage* Package : Maps)
		{
			// A package reported in both lists is counted and named once.
			if (Package) { Names.AddUnique(Package->GetName()); }
		}
		if (Names.IsEmpty()) { return; }
		Names.Sort();
		UE_LOG(LogCore, Warning, TEXT("The headless editor stops with %d unsaved package(s); their changes are not saved: %s"), Names.Num(),
			*FString::Join(Names, TEXT(", ")));
	}

	int32 RunHeadlessEditor()
	{
		// The registry's start-up scan runs while the early modules start, as in the editor.
		UE::Testing::BeginAssetRegistryLoading();
		// The list keeps the start order, which the unloading relies on; the second group must be
		// appended, not put in front.
		TArray<FName> Loaded = LoadPluginModules(EPluginPhases::BeforeEngine);
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		UE::Testing::FinishAssetRegistryLoading();
		// The project's startup map is open before the modules that start once the engine is up.
		const FString StartupMap = GetEditorStartupMap();
		if (!StartupMap.IsEmpty())
		{
			// A map that fails to open is only a warning, and the start goes on.
			if (UEditorLoadingAndSavingUtils::LoadMap(StartupMap)) { UE_LOG(LogCore, Display, TEXT("Opened the startup map %s"), *StartupMap); }
			else { UE_LOG(LogCore, Warning, TEXT("The startup map %s could not be opened; the editor starts on an empty level."), *StartupMap); }
		}
		Loaded.Append(LoadPluginModules(EPluginPhases::AfterEngine));
		// Sent after the late modules have started, so that handlers they bind while starting are
		// called too.
		FCoreDelegates::OnPostEngineInit.Broadcast();
		UE_LOG(LogCore, Display, TEXT("The headless editor is up on %s with %d plug-in modules; SIGINT, SIGTERM or the console command quit stops it."),
			*FPaths::ProjectDir(), Loaded.Num());

		FString ExecCmds;
		// The last argument keeps an unquoted value from ending at a comma or closing bracket,
		// which console commands may contain.
		if (FParse::Value(FCommandLine::Get(), TEXT("-ExecCmds="), ExecCmds, false))
		{
			for (const FString& Command : SplitExecCmds(ExecCmds))
			{
				UE_LOG(LogCore, Display, TEXT("Running the console command: %s"), *Command);
				// The world is fetched anew for each command, since an earlier one may have opened
				// another map. An unrecognized command is logged and the rest still run.
				if (!GEngine->Exec(GEditor->GetEditorWorldContext().World(), *Command, *GLog))
				{
					UE_LOG(LogCore, Warning, TEXT("Command not recognized: %s"), *Command);
				}
			}
		}

		FEngineLoop::RunUntilExitRequested(0.01);
		// Must come before the shutdown steps, while the changed packages can still be listed.
		WarnOfUnsavedPackages();
		UE_LOG(LogCore, Display, TEXT("The headless editor shuts down."));
		FEngineLoop::PreExit();
		// The plug-in's modules go first, while the other modules and the editor they may use are
		// still up.
		UnloadPluginModules(Loaded);
		FModuleManager::Get().UnloadModulesAtShutdown();
		UE::Editor::Shutdown();
		FEngineLoop::Exit();
		UE_LOG(LogCore, Display, TEXT("The headless editor has stopped."));
		// The result is 0 even when the map or a console command failed.
		return 0;
	}
}
