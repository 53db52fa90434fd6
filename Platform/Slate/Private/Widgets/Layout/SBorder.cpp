/*
 * Draws a brush behind a single child and forwards mouse events to optional handlers. The child's
 * layout comes from the compound base class, with only the desired size scaled here.
 */
#include "Widgets/Layout/SBorder.h"

#include "Styling/AppStyle.h"

void SBorder::Construct(const FArguments& InArgs)
{
	BorderImage = InArgs._BorderImage.IsSet() ? InArgs._BorderImage : TAttribute<const FSlateBrush*>(FAppStyle::GetBrush(TEXT("Border")));
	BorderBackgroundColor = InArgs._BorderBackgroundColor;
	DesiredSizeScale = InArgs._DesiredSizeScale;
	ForegroundColor = InArgs._ForegroundColor;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	MouseButtonDownHandler = InArgs._OnMouseButtonDown;
	MouseButtonUpHandler = InArgs._OnMouseButtonUp;
	MouseDoubleClickHandler = InArgs._OnMouseDoubleClick;
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(InArgs._Padding)[InArgs._Content.Widget];
}

// The scale applies to the child's size with padding: 100x40 scaled by (1, 0.5) asks for 100x20.
// Unset, it changes nothing.
FVector2D SBorder::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const FVector2D Scale = DesiredSizeScale.Get(FVector2D(1.0, 1.0));
	return SCompoundWidget::ComputeDesiredSize(LayoutScaleMultiplier) * Scale;
}

// Without a handler the event stays unhandled, so it can go on to the parent widgets; the other
// two mouse methods do the same.
FReply SBorder::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	return MouseButtonDownHandler.IsBound() ? MouseButtonDownHandler.Execute(MyGeometry, MouseEvent) : FReply::Unhandled();
}

FReply SBorder::OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	return MouseButtonUpHandler.IsBound() ? MouseButtonUpHandler.Execute(MyGeometry, MouseEvent) : FReply::Unhandled();
}

FReply SBorder::OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	return MouseDoubleClickHandler.IsBound() ? MouseDoubleClickHandler.Execute(MyGeometry, MouseEvent) : FReply::Unhandled();
}

void SBorder::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	OutRecord.Brush = BorderImage.Get();
	// The two colours multiply channel by channel, so two alphas of 0.5 give 0.25.
	OutRecord.BrushTint = BorderBackgroundColor.Get().GetColor() * ColorAndOpacity.Get();
}
