// FTeskuEditorControl: the editor's own agent tools: viewport_screenshot, list_objects,
// execute_python and execute_console_command.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuEditorControl
{
	/** Registers the four tools; does nothing when they are registered already. */
	static void Register();
};
