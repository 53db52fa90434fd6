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
};
