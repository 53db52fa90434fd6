// Placing a child along one axis inside the space its slot got: margins, then fill or align.
#pragma once

#include "CoreMinimal.h"
#include "Layout/ArrangedChildren.h"
#include "Layout/Children.h"
#include "Layout/Margin.h"
#include "Types/SlateEnums.h"

struct FAlignmentArrangeResult
{
	float Offset = 0.0f;
	float Size = 0.0f;
};

/** Alignment: 0 fill, 1 start, 2 centre, 3 end (the order of both alignment enums). */
inline FAlignmentArrangeResult AlignChildAlongAxis(float AllottedSize, float DesiredSize, float MarginPre, float MarginPost, int32 Alignment)
{
	const float Available = FMath::Max(0.0f, AllottedSize - MarginPre - MarginPost);
	if (Alignment == 0)
	{
		return {MarginPre, Available};
	}
	const float Size = FMath::Min(DesiredSize, Available);
	if (Alignment == 1)
	{
		return {MarginPre, Size};
	}
	if (Alignment == 2)
	{
		return {MarginPre + (Available - Size) * 0.5f, Size};
	}
	return {AllottedSize - MarginPost - Size, Size};
}

/** Offset and size of a child aligned in both axes. */
inline void AlignChild(const FVector2D& AllottedSize, const FVector2D& DesiredSize, const FMargin& Padding, EHorizontalAlignment HAlign,
	EVerticalAlignment VAlign, FVector2D& OutOffset, FVector2D& OutSize)
{
	const FAlignmentArrangeResult X = AlignChildAlongAxis((float)AllottedSize.X, (float)DesiredSize.X, Padding.Left, Padding.Right, (int32)HAlign);
	const FAlignmentArrangeResult Y = AlignChildAlongAxis((float)AllottedSize.Y, (float)DesiredSize.Y, Padding.Top, Padding.Bottom, (int32)VAlign);
	OutOffset = FVector2D(X.Offset, Y.Offset);
	OutSize = FVector2D(X.Size, Y.Size);
}

/** Arranges the one child of a slot with the slot's padding and alignment. */
template <typename SlotType>
void ArrangeSingleChild(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren, const SlotType& Slot)
{
	const TSharedRef<SWidget>& Child = Slot.GetWidget();
	FVector2D Offset;
	FVector2D Size;
	AlignChild(AllottedGeometry.GetLocalSize(), Child->GetDesiredSize(), Slot.GetPadding(), Slot.GetHorizontalAlignment(), Slot.GetVerticalAlignment(), Offset, Size);
	ArrangedChildren.AddWidget(AllottedGeometry, Child, Offset, Size);
}
