/*
 * Lays children out in a row or a column with one set of code, using Along for the stacking axis
 * and Across for the other. Auto slots get their desired length and fill slots share what is left
 * by weight. ArrangeChildren therefore walks the slots twice, first to add up fixed space and
 * weights, then to place; both walks must skip collapsed children and clamp auto sizes in the same
 * way.
 */
#include "Widgets/SBoxPanel.h"

#include "Layout/LayoutUtils.h"

namespace Tesku::Private::BoxPanel
{
	float Along(const FVector2D& V, bool bHorizontal) { return (float)(bHorizontal ? V.X : V.Y); }
	float Across(const FVector2D& V, bool bHorizontal) { return (float)(bHorizontal ? V.Y : V.X); }

	// A maximum of zero or less means no limit. The minimum is applied last and wins a conflict: a
	// size of 45 with maximum 40 and minimum 50 becomes 50.
	float ClampToSlot(float Size, const SBoxPanel::FSlot& Slot)
	{
		const float Max = Slot.GetMaxSize();
		if (Max > 0.0f)
		{
			Size = FMath::Min(Size, Max);
		}
		return FMath::Max(Size, Slot.GetMinSize());
	}
}

SBoxPanel::SBoxPanel(EOrientation InOrientation) : Orientation(InOrientation), Children(this) {}

void SBoxPanel::AddSlots(const TArray<FSlot>& InSlots)
{
	for (const FSlot& Slot : InSlots)
	{
		Children.Add(Slot);
	}
}

FVector2D SBoxPanel::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	using namespace Tesku::Private::BoxPanel;
	const bool bHorizontal = Orientation == Orient_Horizontal;
	float AlongTotal = 0.0f;
	float AcrossMax = 0.0f;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		const TSharedRef<SWidget>& Child = Slot.GetWidget();
		if (Child->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		const FMargin Padding = Slot.GetPadding();
		const FVector2D Desired = Child->GetDesiredSize();
		// Fill slots are counted at their desired length too, as weights mean nothing until there
		// is a space to share. Padding lies outside the clamped size.
		AlongTotal += ClampToSlot(Along(Desired, bHorizontal), Slot) + Padding.GetTotalSpaceAlong(bHorizontal);
		AcrossMax = FMath::Max(AcrossMax, Across(Desired, bHorizontal) + Padding.GetTotalSpaceAlong(!bHorizontal));
	}
	return bHorizontal ? FVector2D(AlongTotal, AcrossMax) : FVector2D(AcrossMax, AlongTotal);
}

void SBoxPanel::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	using namespace Tesku::Private::BoxPanel;
	const bool bHorizontal = Orientation == Orient_Horizontal;
	const FVector2D Allotted = AllottedGeometry.GetLocalSize();

	// Auto slots and padding take their space first; fill slots share the rest by their weights.
	float Fixed = 0.0f;
	float Weights = 0.0f;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		if (Slot.GetWidget()->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		Fixed += Slot.GetPadding().GetTotalSpaceAlong(bHorizontal);
		if (Slot.GetSizeRule() == ESizeRule::Auto)
		{
			Fixed += ClampToSlot(Along(Slot.GetWidget()->GetDesiredSize(), bHorizontal), Slot);
		}
		else
		{
			Weights += Slot.GetSizeValue();
		}
	}
	// In a row 300 wide, an auto slot of 80 with 10 of padding on the left and right makes Fixed
	// 100 and leaves 200, so fill slots of weight 1 and 3 get 50 and 150. Zero is the floor when
	// the fixed part already exceeds the panel.
	const float Remaining = FMath::Max(0.0f, Along(Allotted, bHorizontal) - Fixed);

	float Offset = 0.0f;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		const TSharedRef<SWidget>& Child = Slot.GetWidget();
		if (Child->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		const FMargin Padding = Slot.GetPadding();
		const FVector2D Desired = Child->GetDesiredSize();
		const float SlotSize = Slot.GetSizeRule() == ESizeRule::Auto
			? ClampToSlot(Along(Desired, bHorizontal), Slot)
			: ClampToSlot(Weights > 0.0f ? Remaining * Slot.GetSizeValue() / Weights : 0.0f, Slot);
		const float PaddingPre = bHorizontal ? Padding.Left : Padding.Top;
		const float PaddingPost = bHorizontal ? Padding.Right : Padding.Bottom;

		// The horizontal and vertical alignments come from separate getters; as int32, either can
		// serve for either axis.
		const int32 AlongAlign = bHorizontal ? (int32)Slot.GetHorizontalAlignment() : (int32)Slot.GetVerticalAlignment();
		const int32 AcrossAlign = bHorizontal ? (int32)Slot.GetVerticalAlignment() : (int32)Slot.GetHorizontalAlignment();
		// Padding is passed as zero because PaddingPre and PaddingPost add it around the slot;
		// across the panel nothing else does, so the next call gets the real padding.
		const FAlignmentArrangeResult AlongResult = AlignChildAlongAxis(SlotSize, Along(Desired, bHorizontal), 0.0f, 0.0f, AlongAlign);
		const FAlignmentArrangeResult AcrossResult = AlignChildAlongAxis(Across(Allotted, bHorizontal), Across(Desired, bHorizontal),
			bHorizontal ? Padding.Top : Padding.Left, bHorizontal ? Padding.Bottom : Padding.Right, AcrossAlign);

		const float ChildAlong = Offset + PaddingPre + AlongResult.Offset;
		const FVector2D ChildOffset = bHorizontal ? FVector2D(ChildAlong, AcrossResult.Offset) : FVector2D(AcrossResult.Offset, ChildAlong);
		const FVector2D ChildSize = bHorizontal ? FVector2D(AlongResult.Size, AcrossResult.Size) : FVector2D(AcrossResult.Size, AlongResult.Size);
		ArrangedChildren.AddWidget(AllottedGeometry, Child, ChildOffset, ChildSize);
		Offset += PaddingPre + SlotSize + PaddingPost;
	}
}
