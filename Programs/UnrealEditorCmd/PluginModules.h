// The plug-in's modules as the program loads them: by loading phase, and shut down in reverse.
#pragma once

#include "CoreMinimal.h"

namespace UnrealEditorCmd
{
	enum class EPluginPhases : uint8
	{
		/** Every phase up to PostDefault: the modules that start before the engine. */
		BeforeEngine,
		/** PostEngineInit: the modules that start once the engine is up. */
		AfterEngine,
		All,
	};

	/** Loads the plug-in's modules of the phases, in phase order; answers their names. */
	TArray<FName> LoadPluginModules(EPluginPhases Phases);
	/** Shuts the modules down in the reverse of the order given, logging each. */
	void UnloadPluginModules(const TArray<FName>& Loaded);
}
