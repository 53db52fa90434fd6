// FWidgetPaintRecord: what a widget would draw at its rectangle (a brush with its tint, a text in
// a font), read by the picture of a window instead of drawing.
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateBrush.h"

struct FWidgetPaintRecord
{
	/** Drawn first, across the whole rectangle; null draws nothing. */
	const FSlateBrush* Brush = nullptr;
	FLinearColor BrushTint = FLinearColor::White;
	/** Text drawn over the brush, line by line as it was wrapped. */
	TArray<FString> TextLines;
	FSlateFontInfo Font;
	FLinearColor TextColor = FLinearColor::White;
	/** A fraction of the width filled with FillColor (a progress bar); negative for none. */
	float FillFraction = -1.0f;
	FLinearColor FillColor = FLinearColor::White;

	/** A brush drawn over the rest at a place of its own inside the widget (local units). */
	struct FPlacedBrush
	{
		const FSlateBrush* Brush = nullptr;
		FLinearColor Tint = FLinearColor::White;
		FVector2D Offset = FVector2D(0.0, 0.0);
		FVector2D Size = FVector2D(0.0, 0.0);
	};
	/** Drawn after the text, in order (a check box's box, a slider's track and handle). */
	TArray<FPlacedBrush> PlacedBrushes;

	/** How a colour is drawn on a disabled widget: greyed and faded, as the engine's disabled effect draws it. */
	static FLinearColor Disabled(const FLinearColor& Color)
	{
		const float Grey = Color.R * 0.3f + Color.G * 0.59f + Color.B * 0.11f;
		return FLinearColor(FMath::Lerp(Color.R, Grey, 0.6f), FMath::Lerp(Color.G, Grey, 0.6f), FMath::Lerp(Color.B, Grey, 0.6f), Color.A * 0.45f);
	}
};
