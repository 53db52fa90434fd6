// SSeparator: a thin line across or along its slot.
#pragma once

#include "CoreMinimal.h"
#include "Styling/AppStyle.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

// Describes itself for painting as a white brush tinted by a colour attribute, and asks for its
// thickness in both directions, so its length comes from the parent's layout.
class SLATE_API SSeparator : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SSeparator) : _Orientation(Orient_Horizontal), _Thickness(1.0f), _ColorAndOpacity(FLinearColor(0.2f, 0.2f, 0.2f, 1.0f)), _SeparatorImage(nullptr) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_ARGUMENT(float, Thickness)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ARGUMENT(const FSlateBrush*, SeparatorImage)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Orientation = InArgs._Orientation;
		Thickness = InArgs._Thickness;
		// The attribute is kept whole and not evaluated, so a bound colour is read afresh at each
		// paint description.
		Color = InArgs._ColorAndOpacity;
	}
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override
	{
		// White leaves the tint unchanged when the two are multiplied: 1.0 times the default 0.2
		// is 0.2.
		OutRecord.Brush = FAppStyle::GetBrush(TEXT("WhiteBrush"));
		OutRecord.BrushTint = Color.Get().GetColor();
	}

protected:
	virtual FVector2D ComputeDesiredSize(float) const override
	{
		// A line desires only its thickness; the slot stretches it along.
		return FVector2D(Thickness, Thickness);
	}

	EOrientation Orientation = Orient_Horizontal;
	float Thickness = 1.0f;
	TAttribute<FSlateColor> Color;
};
