// FTeskuUiCommands: the plug-in's keyboard command set in the level editor (binding context "Tesku").
#pragma once

#include "CoreMinimal.h"

class TESKUEDITOR_API FTeskuUiCommands
{
public:
	/** Makes and registers the set once. */
	static void Register();
	/** Removes the set. */
	static void Unregister();
	static bool IsRegistered();
};

/** Maps the set's commands into the level editor's global command list. */
TESKUEDITOR_API void BindLevelEditorCommands();
/** Removes those mappings. */
TESKUEDITOR_API void UnbindLevelEditorCommands();
