// FWidgetStyle: the tint and foreground colour a paint pass hands down the tree.
#pragma once

#include "CoreMinimal.h"

// Carries the inherited tint and foreground colour, both white at first. Blending multiplies into
// the tint gathered so far, while the two Set methods replace a value outright; all three return
// the object for chaining.
class FWidgetStyle
{
public:
	FWidgetStyle& BlendColorAndOpacityTint(const FLinearColor& InTint)
	{
		// Multiplies channel by channel, alpha included: two blends at opacity 0.5 leave 0.25.
		ColorAndOpacityTint *= InTint;
		return *this;
	}
	FWidgetStyle& SetColorAndOpacityTint(const FLinearColor& InTint)
	{
		ColorAndOpacityTint = InTint;
		return *this;
	}
	FWidgetStyle& SetForegroundColor(const FLinearColor& InForeground)
	{
		ForegroundColor = InForeground;
		return *this;
	}
	const FLinearColor& GetColorAndOpacityTint() const { return ColorAndOpacityTint; }
	const FLinearColor& GetForegroundColor() const { return ForegroundColor; }

private:
	FLinearColor ColorAndOpacityTint = FLinearColor::White;
	FLinearColor ForegroundColor = FLinearColor::White;
};
