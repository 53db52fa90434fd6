// STeskuPalette: the search-and-place palette, a small window at the mouse.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

class SWindow;

class TESKUEDITOR_API STeskuPalette
{
public:
	/** Its one acting control, the result rows ("Palette.Row." and the row's key); no inputs are published. */
	static const FTeskuUiActions& UiActions();

	/** Opens the palette's window at the mouse; nothing without an application to show it in. */
	static void Open();
	/** The palette's window while it is open. */
	static TSharedPtr<SWindow> GetWindow();
};
