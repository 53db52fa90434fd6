/*
 * Keeps one thumbnail scale for the process, read from the per-project user state on first use and
 * held in GTileScale from then on.
 */
#include "UI/TeskuLibraryWidgets.h"

#include "Settings/TeskuProjectUserState.h"

namespace Tesku::Private::LibraryWidgets
{
	TOptional<float> GTileScale;

	float StoredTileScale()
	{
		const UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
		// A missing state or a stored value of 0 or less counts as unset and gives 1; a stored 5
		// is clamped to 2.
		const float Stored = State && State->LibraryTileScale > 0.0f ? State->LibraryTileScale : 1.0f;
		return FMath::Clamp(Stored, TeskuLibraryWidgets::MinTileScale, TeskuLibraryWidgets::MaxTileScale);
	}
}

float TeskuLibraryWidgets::GetTileScale()
{
	using namespace Tesku::Private::LibraryWidgets;
	if (!GTileScale.IsSet()) { GTileScale = StoredTileScale(); }
	return GTileScale.GetValue();
}

void TeskuLibraryWidgets::SetTileScale(float Scale, bool bSave)
{
	using namespace Tesku::Private::LibraryWidgets;
	const float Clamped = FMath::Clamp(Scale, MinTileScale, MaxTileScale);
	// Read before the assignment below: on a first call this loads the stored scale to compare
	// with.
	const float Previous = GetTileScale();
	GTileScale = Clamped;
	if (FMath::Abs(Clamped - Previous) > 0.001f) { OnTileScaleChanged().Broadcast(Clamped); }
	if (!bSave) { return; }
	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	// Compared with the stored value, not the previous one, so a run of unsaved steps is still
	// written by a last call with bSave at the same scale.
	if (State && FMath::Abs(State->LibraryTileScale - Clamped) > 0.001f)
	{
		State->LibraryTileScale = Clamped;
		State->Save();
	}
}

TMulticastDelegate<void(float)>& TeskuLibraryWidgets::OnTileScaleChanged()
{
	static TMulticastDelegate<void(float)> Event;
	return Event;
}
