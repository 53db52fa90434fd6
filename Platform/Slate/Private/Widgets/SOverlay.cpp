/*
 * Offers the whole allotted area to each slot in turn, so children share one space instead of
 * dividing it.
 */
#include "Widgets/SOverlay.h"

#include "Layout/LayoutUtils.h"

void SOverlay::Construct(const FArguments& InArgs)
{
	for (const FOverlaySlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

FVector2D SOverlay::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	FVector2D Size(0.0, 0.0);
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FOverlaySlot& Slot = Children[Index];
		if (Slot.GetWidget()->GetVisibility() != EVisibility::Collapsed)
		{
			const FVector2D Child = Slot.GetWidget()->GetDesiredSize() + Slot.GetPadding().GetDesiredSize();
			// Width and height are maximised separately: children of 100x20 and 30x50 need 100x50,
			// a size neither has alone.
			Size = FVector2D(FMath::Max(Size.X, Child.X), FMath::Max(Size.Y, Child.Y));
		}
	}
	return Size;
}

void SOverlay::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		ArrangeSingleChild(AllottedGeometry, ArrangedChildren, Children[Index]);
	}
}
