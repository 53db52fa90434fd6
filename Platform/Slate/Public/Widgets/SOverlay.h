// SOverlay: slots stacked on top of each other, each aligned in the whole area.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

class SLATE_API SOverlay : public SPanel
{
public:
	class FOverlaySlot : public TBasicLayoutWidgetSlot<FOverlaySlot>
	{
	public:
		// Stores the number and nothing else. Slots that never call this share the value 0, so one
		// slot needs a value above 0 to rank higher than the others, or below 0 to rank lower.
		FOverlaySlot& ZOrder(int32 InZOrder) { ZOrderValue = InZOrder; return *this; }
		int32 ZOrderValue = 0;
	};

	static FOverlaySlot Slot() { return FOverlaySlot(); }

	SLATE_BEGIN_ARGS(SOverlay) {}
		SLATE_SLOT_ARGUMENT(FOverlaySlot, Slots)
	SLATE_END_ARGS()

	SOverlay() : Children(this) {}
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;

	// Adds an empty slot and returns it, so content, alignment and ZOrder are chained on
	// afterwards, unlike Slot(), whose result is configured before it is added.
	FOverlaySlot& AddSlot() { return Children.Add(FOverlaySlot()); }
	int32 RemoveSlot(const TSharedRef<SWidget>& Widget) { return Children.Remove(Widget); }
	void ClearChildren() { Children.Empty(); }
	int32 GetNumWidgets() const { return Children.Num(); }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	TPanelChildren<FOverlaySlot> Children;
};
