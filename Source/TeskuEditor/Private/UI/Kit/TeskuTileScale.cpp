/*
 * Keeps one tile scale for the library grids in a cached number backed by the per-project user
 * state. The slider and the Ctrl + wheel handler both go through SetTileScale, which clamps,
 * updates the cache, raises the event and saves on request. The stored value is read lazily, on
 * first use or after ReloadTileScale has reset the cache.
 */
#include "UI/Kit/TeskuTileScale.h"

#include "Input/Events.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"

#define LOCTEXT_NAMESPACE "TeskuLibraryWidgets"

namespace Tesku::Private::TileScale
{
	/** Below 0: the stored scale has not been read yet. */
	float GCachedScale = -1.0f;

	constexpr float SliderStep = 0.05f;
	constexpr float SliderWidth = 84.0f;
	constexpr float IconSize = 14.0f;
	constexpr float WheelDeadZone = 1e-8f;

	float Clamped(float Scale)
	{
		return FMath::Max(FMath::Min(Scale, TeskuLibraryWidgets::MaxTileScale), TeskuLibraryWidgets::MinTileScale);
	}

	// A missing state or a stored 0 gives 1, while a stored 0.3 is merely clamped to 0.6.
	float StoredScale()
	{
		const UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
		// Not above 0 covers a stored NaN too.
		return Clamped(State && State->LibraryTileScale > 0.0f ? State->LibraryTileScale : 1.0f);
	}
}

float TeskuLibraryWidgets::GetTileScale()
{
	using namespace Tesku::Private::TileScale;
	// Clamped scales are at least 0.6, so a negative cache can only mean "not read".
	if (GCachedScale < 0.0f) { GCachedScale = StoredScale(); }
	return GCachedScale;
}

void TeskuLibraryWidgets::SetTileScale(float Scale, bool bSave)
{
	using namespace Tesku::Private::TileScale;
	if (FMath::IsNaN(Scale)) { return; }
	const float New = Clamped(Scale);
	// With nothing cached yet, the stored scale stands in, so the first change is compared with
	// what GetTileScale would have returned.
	const float Old = GCachedScale >= 0.0f ? GCachedScale : StoredScale();
	// Written before the broadcast because subscribers read the new value through GetTileScale.
	GCachedScale = New;
	if (FMath::Abs(New - Old) > TileScaleTolerance) { OnTileScaleChanged().Broadcast(); }
	UTeskuProjectUserState* State = bSave ? UTeskuProjectUserState::Get() : nullptr;
	// Compared with the stored number, not with Old: after a drag the cache already equals New,
	// yet the state still needs saving. The negated test also lets a stored NaN be overwritten.
	if (State && !(FMath::Abs(State->LibraryTileScale - New) <= TileScaleTolerance))
	{
		State->LibraryTileScale = New;
		State->Save();
	}
}

void TeskuLibraryWidgets::ReloadTileScale()
{
	// Raises no event; grids are not told that the scale may differ.
	Tesku::Private::TileScale::GCachedScale = -1.0f;
}

FSimpleMulticastDelegate& TeskuLibraryWidgets::OnTileScaleChanged()
{
	static FSimpleMulticastDelegate Event;
	return Event;
}

bool TeskuLibraryWidgets::HandleScaleWheel(const FPointerEvent& Event)
{
	using namespace Tesku::Private::TileScale;
	if (!Event.IsControlDown()) { return false; }
	const float Delta = Event.GetWheelDelta();
	// A zero or NaN delta is left to the grid.
	if (!(FMath::Abs(Delta) > WheelDeadZone)) { return false; }
	SetTileScale(GetTileScale() + (Delta > 0.0f ? TileScaleWheelStep : -TileScaleWheelStep), true);
	return true;
}

// The handle's position is read from the shared scale, so wheel steps move it too.
TSharedRef<SWidget> TeskuLibraryWidgets::MakeScaleSlider(const FString& Id)
{
	using namespace Tesku::Private::TileScale;
	// The user state is written once per drag, when the handle is let go.
	const auto SaveOnRelease = []() { SetTileScale(GetTileScale(), true); };
	return SNew(SHorizontalBox)
		.ToolTipText(LOCTEXT("ScaleTip", "Thumbnail size (or Ctrl + mouse wheel over the grid)"))
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SImage)
			.Image(FAppStyle::GetBrush(TEXT("Icons.Layout")))
			.DesiredSizeOverride(FVector2D(IconSize, IconSize))
			.ColorAndOpacity(FSlateColor::UseSubduedForeground())
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
		[
			SNew(SBox)
			.WidthOverride(SliderWidth)
			[
				TeskuUi::Tag(SNew(SSlider)
					.MinValue(MinTileScale)
					.MaxValue(MaxTileScale)
					.StepSize(SliderStep)
					.MouseUsesStep(true)
					.Value_Lambda([]() { return GetTileScale(); })
					.OnValueChanged_Lambda([](float Value) { SetTileScale(Value, false); })
					.OnMouseCaptureEnd_Lambda(SaveOnRelease)
					.OnControllerCaptureEnd_Lambda(SaveOnRelease), Id)
			]
		];
}

#undef LOCTEXT_NAMESPACE
