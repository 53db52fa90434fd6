// FTeskuStyle: the plug-in's style set "TeskuStyle": its colours, the mark, the icons and category
// glyphs, the rounded tile, chip and thumbnail backgrounds and the filter chip's check box look.
// Widgets take these by key so the whole plug-in changes look in one place.
#pragma once

#include "CoreMinimal.h"

class ISlateStyle;

class TESKUEDITOR_API FTeskuStyle
{
public:
	/** Builds and registers the set when it does not exist yet. */
	static void Create();
	/** Unregisters and drops the set when it exists. */
	static void Shutdown();
	/** The registered set; asserts that Create ran. */
	static const ISlateStyle& Get();
	static bool IsCreated();
	static FName GetStyleSetName();

	/** The icon names (each a "Tesku.Icon." key and an SVG file of that name). */
	static const TArray<const TCHAR*>& IconNames();
	/** The category names that have a glyph of their own ("Tesku.Glyph." key, "cat_" file). */
	static const TArray<const TCHAR*>& GlyphNames();
};
