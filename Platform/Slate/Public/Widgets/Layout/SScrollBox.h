// SScrollBox: slots stacked along one axis inside a viewport that clips them, moved by a scroll
// offset (kept between 0 and the content's overflow).
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

DECLARE_DELEGATE_OneParam(FOnUserScrolled, float);

class SLATE_API SScrollBox : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	};

	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SScrollBox) : _Orientation(Orient_Vertical), _ScrollBarVisibility(EVisibility::Visible), _WheelScrollMultiplier(48.0f) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_ARGUMENT(EVisibility, ScrollBarVisibility)
		SLATE_ARGUMENT(float, WheelScrollMultiplier)
		SLATE_EVENT(FOnUserScrolled, OnUserScrolled)
	SLATE_END_ARGS()

	SScrollBox();
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	virtual FReply OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;

	FSlot& AddSlot() { return Children.Add(FSlot()); }
	int32 RemoveSlot(const TSharedRef<SWidget>& Widget) { return Children.Remove(Widget); }
	void ClearChildren() { Children.Empty(); }
	int32 NumSlots() const { return Children.Num(); }

	float GetScrollOffset() const { return ScrollOffset; }
	/** Moves the content; the offset is kept within the overflow at the next arrangement. */
	void SetScrollOffset(float NewOffset) { ScrollOffset = FMath::Max(0.0f, NewOffset); }
	float GetScrollOffsetOfEnd() const { return FMath::Max(0.0f, ContentLength - ViewportLength); }
	void ScrollToStart() { ScrollOffset = 0.0f; }
	void ScrollToEnd() { bScrollToEndPending = true; }
	/** Scrolls so that a widget inside the box is in view (needs a past arrangement). */
	void ScrollDescendantIntoView(const TSharedPtr<SWidget>& Widget);
	/** Scrolls by a distance as a person's wheel or drag would, telling OnUserScrolled. */
	void ScrollBy(float Distance);
	EOrientation GetOrientation() const { return Orientation; }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	TPanelChildren<FSlot> Children;
	EOrientation Orientation = Orient_Vertical;
	float WheelScrollMultiplier = 48.0f;
	FOnUserScrolled OnUserScrolled;
	mutable float ScrollOffset = 0.0f;
	mutable float ContentLength = 0.0f;
	mutable float ViewportLength = 0.0f;
	mutable bool bScrollToEndPending = false;
};
