/*
 * Lays children out left to right and starts a new line when the next one does not fit. Place does
 * the work for both passes: ComputeDesiredSize keeps only the total extent, and ArrangeChildren
 * uses the offsets and sizes. When wrapping to the allotted width, the size pass knows only the
 * width of the last arrangement, so Tick compares the current width with the one used and asks for
 * a new layout if they differ.
 */
#include "Widgets/Layout/SWrapBox.h"

void SWrapBox::Construct(const FArguments& InArgs)
{
	PreferredSize = InArgs._PreferredSize;
	InnerSlotPadding = InArgs._InnerSlotPadding;
	bUseAllottedSize = InArgs._UseAllottedSize;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

float SWrapBox::GetWrapWidth() const
{
	if (bUseAllottedSize)
	{
		// Zero switches off wrapping by width in Place, which is the state before the first
		// arrangement.
		return HasBeenArranged() ? (float)GetCachedGeometry().GetLocalSize().X : 0.0f;
	}
	return PreferredSize.Get(100.0f);
}

// With a width of 100, inner padding of 5 by 5 and slots of 60x20, 30x10 and 40x20, the second
// starts at 65 and ends at 95; the third would reach 140, so it goes to Y 25. The returned extent
// is 95 by 45.
FVector2D SWrapBox::Place(float Width, TArray<FVector2D>& OutOffsets, TArray<FVector2D>& OutSizes) const
{
	float X = 0.0f;
	float Y = 0.0f;
	float LineHeight = 0.0f;
	float MaxX = 0.0f;
	bool bLineEmpty = true;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		const TSharedRef<SWidget>& Child = Slot.GetWidget();
		if (Child->GetVisibility() == EVisibility::Collapsed)
		{
			// Placeholders keep both arrays in step with Children, since ArrangeChildren indexes
			// all three alike.
			OutOffsets.Add(FVector2D(0.0, 0.0));
			OutSizes.Add(FVector2D(0.0, 0.0));
			continue;
		}
		const FMargin Padding = Slot.GetPadding();
		const FVector2D Size = Child->GetDesiredSize() + Padding.GetDesiredSize();
		const float Gap = bLineEmpty ? 0.0f : (float)InnerSlotPadding.X;
		// A slot that does not fit starts a new line, unless it is the first of its line.
		if (!bLineEmpty && (Slot.bForceNewLine || (Width > 0.0f && X + Gap + Size.X > Width)))
		{
			Y += LineHeight + (float)InnerSlotPadding.Y;
			X = 0.0f;
			LineHeight = 0.0f;
			bLineEmpty = true;
		}
		const float Start = bLineEmpty ? 0.0f : X + (float)InnerSlotPadding.X;
		float SlotWidth = (float)Size.X;
		// A filling slot takes the rest of its line, and no more: what it holds wraps to the line.
		if (Slot.bFillEmptySpace && Width > 0.0f)
		{
			SlotWidth = FMath::Max(0.0f, Width - Start);
		}
		OutOffsets.Add(FVector2D(Start + Padding.Left, Y + Padding.Top));
		OutSizes.Add(FVector2D(SlotWidth - Padding.Left - Padding.Right, Size.Y - Padding.Top - Padding.Bottom));
		X = Start + SlotWidth;
		MaxX = FMath::Max(MaxX, X);
		LineHeight = FMath::Max(LineHeight, (float)Size.Y);
		bLineEmpty = false;
	}
	return FVector2D(MaxX, Y + LineHeight);
}

FVector2D SWrapBox::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	TArray<FVector2D> Offsets;
	TArray<FVector2D> Sizes;
	LastWrapWidth = GetWrapWidth();
	return Place(LastWrapWidth, Offsets, Sizes);
}

void SWrapBox::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	TArray<FVector2D> Offsets;
	TArray<FVector2D> Sizes;
	Place(bUseAllottedSize ? (float)AllottedGeometry.GetLocalSize().X : GetWrapWidth(), Offsets, Sizes);
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		ArrangedChildren.AddWidget(AllottedGeometry, Children[Index].GetWidget(), Offsets[Index], Sizes[Index]);
	}
}

void SWrapBox::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	if (bUseAllottedSize && GetWrapWidth() != LastWrapWidth)
	{
		Invalidate();
	}
}
