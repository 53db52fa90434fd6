/*
 * Stacks its shown children along one axis and shows a window onto them, moved by a scroll offset.
 * ComputeDesiredSize gives the full content length, which ArrangeChildren reads back through
 * GetDesiredSize, so the size pass has to come before arrangement. ArrangeChildren stores the
 * content and viewport lengths and clamps the offset, although it is const; later scrolling starts
 * from the offset it settled on.
 */
#include "Widgets/Layout/SScrollBox.h"

#include "Layout/LayoutUtils.h"

SScrollBox::SScrollBox() : Children(this)
{
	// Scrolled children are placed at negative offsets or past the far edge, so clipping keeps
	// them from drawing outside the box.
	SetClipping(EWidgetClipping::ClipToBounds);
}

void SScrollBox::Construct(const FArguments& InArgs)
{
	Orientation = InArgs._Orientation;
	WheelScrollMultiplier = InArgs._WheelScrollMultiplier;
	OnUserScrolled = InArgs._OnUserScrolled;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

FVector2D SScrollBox::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	const bool bVertical = Orientation == Orient_Vertical;
	float Along = 0.0f;
	float Across = 0.0f;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		// Must skip the same slots as ArrangeChildren, or the scroll range would not match the
		// placed content.
		if (Slot.GetWidget()->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		const FVector2D Size = Slot.GetWidget()->GetDesiredSize() + Slot.GetPadding().GetDesiredSize();
		Along += (float)(bVertical ? Size.Y : Size.X);
		Across = FMath::Max(Across, (float)(bVertical ? Size.X : Size.Y));
	}
	return bVertical ? FVector2D(Across, Along) : FVector2D(Along, Across);
}

void SScrollBox::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	const bool bVertical = Orientation == Orient_Vertical;
	const FVector2D Allotted = AllottedGeometry.GetLocalSize();
	const FVector2D Desired = GetDesiredSize();
	ContentLength = (float)(bVertical ? Desired.Y : Desired.X);
	ViewportLength = (float)(bVertical ? Allotted.Y : Allotted.X);
	const float MaxOffset = FMath::Max(0.0f, ContentLength - ViewportLength);
	// Content of 500 in a viewport of 200 gives a MaxOffset of 300, so an offset of 350 left from
	// longer content becomes 300. A pending scroll to the end is resolved here because both
	// lengths have just been refreshed.
	ScrollOffset = bScrollToEndPending ? MaxOffset : FMath::Clamp(ScrollOffset, 0.0f, MaxOffset);
	bScrollToEndPending = false;

	float Offset = -ScrollOffset;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		const TSharedRef<SWidget>& Child = Slot.GetWidget();
		if (Child->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		const FMargin Padding = Slot.GetPadding();
		const FVector2D ChildDesired = Child->GetDesiredSize();
		if (bVertical)
		{
			const FAlignmentArrangeResult X = AlignChildAlongAxis((float)Allotted.X, (float)ChildDesired.X, Padding.Left, Padding.Right, (int32)Slot.GetHorizontalAlignment());
			ArrangedChildren.AddWidget(AllottedGeometry, Child, FVector2D(X.Offset, Offset + Padding.Top), FVector2D(X.Size, ChildDesired.Y));
			Offset += Padding.Top + (float)ChildDesired.Y + Padding.Bottom;
		}
		else
		{
			const FAlignmentArrangeResult Y = AlignChildAlongAxis((float)Allotted.Y, (float)ChildDesired.Y, Padding.Top, Padding.Bottom, (int32)Slot.GetVerticalAlignment());
			ArrangedChildren.AddWidget(AllottedGeometry, Child, FVector2D(Offset + Padding.Left, Y.Offset), FVector2D(ChildDesired.X, Y.Size));
			Offset += Padding.Left + (float)ChildDesired.X + Padding.Right;
		}
	}
}

void SScrollBox::ScrollBy(float Distance)
{
	const float Before = ScrollOffset;
	ScrollOffset = FMath::Clamp(ScrollOffset + Distance, 0.0f, GetScrollOffsetOfEnd());
	if (ScrollOffset != Before)
	{
		OnUserScrolled.ExecuteIfBound(ScrollOffset);
	}
}

FReply SScrollBox::OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	const float Before = ScrollOffset;
	ScrollBy(-MouseEvent.GetWheelDelta() * WheelScrollMultiplier);
	// At either end the offset stays put and the wheel event goes unhandled, so an outer widget
	// can take it.
	return ScrollOffset != Before ? FReply::Handled() : FReply::Unhandled();
}

void SScrollBox::ScrollDescendantIntoView(const TSharedPtr<SWidget>& Widget)
{
	if (!Widget.IsValid() || !Widget->HasBeenArranged() || !HasBeenArranged())
	{
		return;
	}
	const bool bVertical = Orientation == Orient_Vertical;
	const FGeometry& Mine = GetCachedGeometry();
	const FGeometry& Theirs = Widget->GetCachedGeometry();
	// Absolute positions already include the scroll of the last arrangement, so Start is relative
	// to the visible top or left edge, and dividing by the scale turns it into local units. With a
	// viewport of 200, a Start of 230 and a Length of 30, the offset grows by 60, just enough to
	// show the end.
	const float Start = (float)((bVertical ? Theirs.AbsolutePosition.Y - Mine.AbsolutePosition.Y : Theirs.AbsolutePosition.X - Mine.AbsolutePosition.X) / Mine.Scale);
	const float Length = (float)(bVertical ? Theirs.LocalSize.Y : Theirs.LocalSize.X);
	if (Start < 0.0f)
	{
		ScrollOffset += Start;
	}
	else if (Start + Length > ViewportLength)
	{
		ScrollOffset += Start + Length - ViewportLength;
	}
	ScrollOffset = FMath::Clamp(ScrollOffset, 0.0f, GetScrollOffsetOfEnd());
}
