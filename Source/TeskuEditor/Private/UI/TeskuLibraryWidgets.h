// TeskuLibraryWidgets: what the library views share across the process: the thumbnail size.
#pragma once

#include "CoreMinimal.h"

namespace TeskuLibraryWidgets
{
	constexpr float MinTileScale = 0.6f;
	constexpr float MaxTileScale = 2.0f;

	/**
	 * Clamps the scale to 0.6..2 and makes it the tile scale; open views hear of a change above
	 * 0.001. With bSave the per-project user state keeps it (saved when it differs by more than 0.001).
	 */
	TESKUEDITOR_API void SetTileScale(float Scale, bool bSave);
	/** The tile scale; before the first change the stored one (1 when unset), clamped. */
	TESKUEDITOR_API float GetTileScale();
	/** Raised with the new scale when it changes. */
	TESKUEDITOR_API TMulticastDelegate<void(float)>& OnTileScaleChanged();
}
