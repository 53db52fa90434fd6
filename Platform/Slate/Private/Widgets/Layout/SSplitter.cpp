/*
 * Divides its length among the shown children by weight, leaving one handle's width between
 * neighbours. The size pass and the arrangement both skip collapsed children, so a hidden child
 * takes neither space nor a handle. The desired size adds up what the children want, while
 * arrangement goes by weights and minimum sizes instead.
 */
#include "Widgets/Layout/SSplitter.h"

void SSplitter::Construct(const FArguments& InArgs)
{
	Orientation = InArgs._Orientation;
	HandleSize = InArgs._PhysicalSplitterHandleSize;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

FVector2D SSplitter::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const bool bHorizontal = Orientation == Orient_Horizontal;
	float Along = 0.0f;
	float Across = 0.0f;
	int32 Shown = 0;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const TSharedRef<SWidget>& Child = Children[Index].GetWidget();
		if (Child->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		const FVector2D Size = Child->GetDesiredSize();
		Along += (float)(bHorizontal ? Size.X : Size.Y);
		Across = FMath::Max(Across, (float)(bHorizontal ? Size.Y : Size.X));
		++Shown;
	}
	// Three shown children need two handles; the Max keeps an empty splitter from getting a
	// negative length.
	Along += HandleSize * (float)FMath::Max(0, Shown - 1);
	return bHorizontal ? FVector2D(Along, Across) : FVector2D(Across, Along);
}

void SSplitter::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	const bool bHorizontal = Orientation == Orient_Horizontal;
	TArray<int32> Shown;
	float Total = 0.0f;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		if (Children[Index].GetWidget()->GetVisibility() != EVisibility::Collapsed)
		{
			Shown.Add(Index);
			Total += FMath::Max(0.0f, Children[Index].SizeValue.Get());
		}
	}
	const FVector2D Allotted = AllottedGeometry.GetLocalSize();
	const float Length = (float)(bHorizontal ? Allotted.X : Allotted.Y) - HandleSize * (float)FMath::Max(0, Shown.Num() - 1);
	float Offset = 0.0f;
	for (int32 Index : Shown)
	{
		const FSlot& Slot = Children[Index];
		// With 410 to fill, a handle of 10 and weights 1 and 3, Length is 400, the shares are 100
		// and 300, and the second child starts at 110. Negative weights count as 0 here as in
		// Total, and the test on Total avoids a division by zero.
		const float Share = Total > 0.0f ? FMath::Max(Slot.MinSizeValue, Length * FMath::Max(0.0f, Slot.SizeValue.Get()) / Total) : 0.0f;
		const FVector2D ChildOffset = bHorizontal ? FVector2D(Offset, 0.0) : FVector2D(0.0, Offset);
		const FVector2D ChildSize = bHorizontal ? FVector2D(Share, Allotted.Y) : FVector2D(Allotted.X, Share);
		ArrangedChildren.AddWidget(AllottedGeometry, Slot.GetWidget(), ChildOffset, ChildSize);
		Offset += Share + HandleSize;
	}
}
