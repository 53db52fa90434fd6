// The headless editor: the program without -run=.
#pragma once

#include "CoreMinimal.h"

namespace UnrealEditorCmd
{
	/**
	 * Boots the headless editor on the project, starts the plug-in's modules in their phases
	 * around the engine's start (asset registry scan and OnFilesLoaded, the project's startup
	 * map, post-engine-init, where the editor module starts the local servers), runs
	 * the console commands of -ExecCmds="a; b", ticks the engine loop until exit is asked for
	 * (SIGINT, SIGTERM, the console's quit) and shuts everything down in reverse order. Answers
	 * the exit code.
	 */
	int32 RunHeadlessEditor();

	/** The package of the project's EditorStartupMap (DefaultEngine.ini), or empty. */
	FString GetEditorStartupMap();

	/** The commands of an -ExecCmds value: split at ";", trimmed, empty ones left out. */
	TArray<FString> SplitExecCmds(const FString& Value);
}
