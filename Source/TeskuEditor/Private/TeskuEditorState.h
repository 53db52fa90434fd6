// The "editor" block of get_state: the open project and level, play-in-editor, the selected actors,
// the engine plug-ins the tools lean on, and the local servers' status line.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

/** Puts the "editor" object on the state (replacing one there). Game thread. */
TESKUEDITOR_API void WriteEditorState(FJsonObject& State);

/** The engine plug-ins the block reports on, in its order. */
TESKUEDITOR_API const TArray<FString>& EditorStatePlugins();
