// The tile scale: one factor on every library grid's tile size, changed by the size slider or by
// Ctrl + mouse wheel over a grid, kept in the per-project user state.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

struct FPointerEvent;
class SWidget;

namespace TeskuLibraryWidgets
{
	constexpr float MinTileScale = 0.6f;
	constexpr float MaxTileScale = 2.0f;
	/** Scales this close count as the same: no event, no save. */
	constexpr float TileScaleTolerance = 0.001f;
	/** One wheel step, whatever the wheel's delta. */
	constexpr float TileScaleWheelStep = 0.1f;

	/** The current scale in 0.6..2; before the first change the stored one (1 when unset or not above 0). */
	TESKUEDITOR_API float GetTileScale();
	/** Makes the scale the given one, clamped; grids hear of a real change. With bSave the user
	 *  state keeps it when the stored number differs. A NaN changes nothing. */
	TESKUEDITOR_API void SetTileScale(float Scale, bool bSave);
	/** The stored scale is read again at the next GetTileScale (another project's user state). */
	TESKUEDITOR_API void ReloadTileScale();
	/** Raised after the scale changed; subscribers read GetTileScale. */
	TESKUEDITOR_API FSimpleMulticastDelegate& OnTileScaleChanged();

	/** A Ctrl + wheel step changes the scale by 0.1 and saves it; true when the event was one (the
	 *  grid then does not scroll), also at the ends of the range. */
	TESKUEDITOR_API bool HandleScaleWheel(const FPointerEvent& Event);

	/** The size slider row for a tool row; the slider carries the id. A drag raises the event per
	 *  value and saves once, when the mouse or the controller lets go. */
	TESKUEDITOR_API TSharedRef<SWidget> MakeScaleSlider(const FString& Id);
}
