// How the plug-in's own editor windows are shown: over the editor's main window when there is one.
#pragma once

#include "CoreMinimal.h"

class SWindow;

namespace TeskuUi
{
	/** Shows the window at once: a native child of the main window when the editor has one, else a
	 *  top-level window. Needs a running Slate application. */
	TESKUEDITOR_API void AddEditorWindow(const TSharedRef<SWindow>& Window);
}
