/*
 * Fills in a paint record with the bar's background, filled fraction and colour; an unset
 * percentage selects the indeterminate look.
 */
#include "Widgets/Notifications/SProgressBar.h"

#include "Styling/AppStyle.h"

void SProgressBar::Construct(const FArguments& InArgs)
{
	Style = InArgs._Style != nullptr ? *InArgs._Style : FAppStyle::GetWidgetStyle<FProgressBarStyle>(TEXT("ProgressBar"));
	Percent = InArgs._Percent;
	FillColor = InArgs._FillColorAndOpacity;
}

void SProgressBar::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	// Points into this widget's own copy of the style, so the record must not outlive the widget.
	OutRecord.Brush = &Style.BackgroundImage;
	const TOptional<float> Fraction = GetPercent();
	// An indeterminate bar shows a third of its width as the marquee.
	OutRecord.FillFraction = Fraction.IsSet() ? FMath::Clamp(Fraction.GetValue(), 0.0f, 1.0f) : 0.33f;
	OutRecord.FillColor = FillColor.Get().GetColor() * (Fraction.IsSet() ? Style.FillImage.TintColor.GetColor() : Style.MarqueeImage.TintColor.GetColor());
}
