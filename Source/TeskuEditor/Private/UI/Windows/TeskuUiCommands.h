// FTeskuUiCommands: the plug-in's keyboard command set in the level editor (binding context
// "Tesku"), so users can see and rebind the shortcuts in the editor's keyboard settings.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/Commands.h"

class TESKUEDITOR_API FTeskuUiCommands : public TCommands<FTeskuUiCommands>
{
public:
	FTeskuUiCommands();

	void RegisterCommands() override;

	/** Ctrl+Shift+I: the search-and-place palette at the mouse. */
	TSharedPtr<FUICommandInfo> OpenPalette;
	/** Ctrl+Shift+M: opens or brings forward the main tab. */
	TSharedPtr<FUICommandInfo> OpenTab;
	/** Ctrl+Shift+B: the blockout replacement for the selection. */
	TSharedPtr<FUICommandInfo> ReplaceBlockouts;
};

/** Maps the set's commands into the level editor's global command list, once each. */
TESKUEDITOR_API void BindLevelEditorCommands();
/** Removes those mappings. */
TESKUEDITOR_API void UnbindLevelEditorCommands();
