// The editor's globals: GEditor, the editor engine of an editor run (null in a commandlet and
// without an editor).
#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"

extern UNREALED_API UEditorEngine* GEditor;
