// SWidgetSwitcher: several slots of which only the active one is shown and laid out.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

class SLATE_API SWidgetSwitcher : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	};

	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SWidgetSwitcher) : _WidgetIndex(0) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ATTRIBUTE(int32, WidgetIndex)
	SLATE_END_ARGS()

	SWidgetSwitcher() : Children(this) {}
	void Construct(const FArguments& InArgs);

	/** Every slot is a child, so a search finds controls on the pages not shown. */
	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;

	FSlot& AddSlot() { return Children.Add(FSlot()); }
	int32 GetNumWidgets() const { return Children.Num(); }
	int32 GetActiveWidgetIndex() const;
	void SetActiveWidgetIndex(int32 Index) { WidgetIndex = Index; }
	void SetActiveWidget(TSharedRef<SWidget> Widget);
	TSharedPtr<SWidget> GetActiveWidget() const;
	TSharedPtr<SWidget> GetWidget(int32 Index) const;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	TPanelChildren<FSlot> Children;
	TAttribute<int32> WidgetIndex;
};
