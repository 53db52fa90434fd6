/*
 * Resolves a slate colour without knowing the widget it is drawn in: inherited colours become
 * fixed white or grey. It also supplies one shared brush that draws nothing.
 */
#include "Styling/SlateColor.h"

#include "Styling/SlateBrush.h"

FLinearColor FSlateColor::GetColor() const
{
	switch (Mode)
	{
	case ESlateColorStylingMode::Specified: return Color;
	case ESlateColorStylingMode::UseColor_Foreground_Subdued: return FLinearColor(0.5f, 0.5f, 0.5f, 1.0f);
	default: return FLinearColor::White;
	}
}

const FSlateBrush* FSlateBrush::GetNoBrush()
{
	static const FSlateNoResource NoBrush;
	return &NoBrush;
}
