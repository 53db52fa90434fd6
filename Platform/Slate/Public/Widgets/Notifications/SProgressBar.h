// SProgressBar: a bar filled to a fraction; with no fraction set it runs its marquee
// (indeterminate).
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

namespace EProgressBarFillType
{
	enum Type : uint8 { LeftToRight, RightToLeft, FillFromCenter, TopToBottom, BottomToTop };
}

class SLATE_API SProgressBar : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SProgressBar) : _Style(nullptr), _BarFillType(EProgressBarFillType::LeftToRight), _FillColorAndOpacity(FLinearColor::White) {}
		SLATE_STYLE_ARGUMENT(FProgressBarStyle, Style)
		SLATE_ARGUMENT(EProgressBarFillType::Type, BarFillType)
		SLATE_ATTRIBUTE(TOptional<float>, Percent)
		SLATE_ATTRIBUTE(FSlateColor, FillColorAndOpacity)
		SLATE_ATTRIBUTE(FVector2D, BorderPadding)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** The fraction shown, or unset while indeterminate. */
	TOptional<float> GetPercent() const { return Percent.Get(TOptional<float>()); }
	// A percent of 0 is set and so counts as determinate. The bar is indeterminate when the
	// attribute was never given, since GetPercent then falls back to an empty optional, and also
	// when a bound getter returns an unset one.
	bool IsIndeterminate() const { return !GetPercent().IsSet(); }
	// The value is stored as given, with no clamp to 0..1 here.
	void SetPercent(const TAttribute<TOptional<float>>& InPercent) { Percent = InPercent; }
	void SetFillColorAndOpacity(const TAttribute<FSlateColor>& InColor) { FillColor = InColor; }
	FSlateColor GetFillColorAndOpacity() const { return FillColor.Get(); }
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	// A fixed wish that ignores percent, style and scale, so progress alone never changes the size
	// the bar asks for.
	virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(32.0, 8.0); }

	// Held by value, so painting doesn't depend on the lifetime of the style object named in the
	// arguments.
	FProgressBarStyle Style;
	TAttribute<TOptional<float>> Percent;
	TAttribute<FSlateColor> FillColor;
};
