/*
 * Shows one brush, sized by an override or by the brush itself, and forwards mouse presses to an
 * optional handler.
 */
#include "Widgets/Images/SImage.h"

void SImage::Construct(const FArguments& InArgs)
{
	Image = InArgs._Image;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	DesiredSizeOverride = InArgs._DesiredSizeOverride;
	MouseButtonDownHandler = InArgs._OnMouseButtonDown;
}

FVector2D SImage::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	// The attribute may be set and still yield an empty optional, in which case the brush decides.
	const TOptional<FVector2D> Override = DesiredSizeOverride.Get(TOptional<FVector2D>());
	if (Override.IsSet())
	{
		return Override.GetValue();
	}
	const FSlateBrush* Brush = Image.Get(nullptr);
	// A missing brush or one that draws nothing takes no space.
	return Brush != nullptr && Brush->DrawAs != ESlateBrushDrawType::NoDrawType ? Brush->ImageSize : FVector2D(0.0, 0.0);
}

FReply SImage::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	return MouseButtonDownHandler.IsBound() ? MouseButtonDownHandler.Execute(MyGeometry, MouseEvent) : FReply::Unhandled();
}

void SImage::DescribePaint(FWidgetPaintRecord& OutRecord) const
{
	OutRecord.Brush = Image.Get(nullptr);
	const FLinearColor Tint = ColorAndOpacity.Get().GetColor();
	// A disabled ancestor also dims the tint.
	OutRecord.BrushTint = IsEnabledInHierarchy() ? Tint : FWidgetPaintRecord::Disabled(Tint);
}
