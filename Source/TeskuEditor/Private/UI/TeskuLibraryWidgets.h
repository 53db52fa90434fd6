// TeskuLibraryWidgets: what the library views share across the process: the thumbnail size and
// the chip facts of a library asset.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuChipFacts.h"

struct FTeskuAssetModel;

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

	/** The asset's category, material classes and size band for the filter chips; nothing is guessed from its name. */
	TESKUEDITOR_API FTeskuChipFacts ChipFactsOf(const FTeskuAssetModel& Asset);
}
