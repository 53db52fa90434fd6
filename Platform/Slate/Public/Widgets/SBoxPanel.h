// SVerticalBox and SHorizontalBox: slots stacked along one axis, each sized to its content (auto)
// or sharing what is left (fill), with padding, alignment and size limits.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

class SLATE_API SBoxPanel : public SPanel
{
public:
	/** A box slot; the vertical and horizontal boxes name its sizing calls for their axis. */
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		// The slot doesn't know its axis: AutoHeight and AutoWidth write the same SizeRule, and
		// the last sizing call in a chain wins.
		FSlot& AutoHeight() { SizeRule = ESizeRule::Auto; return *this; }
		FSlot& AutoWidth() { SizeRule = ESizeRule::Auto; return *this; }
		// Sets rule and weight together. AutoHeight().FillHeight(2.0f) ends as Stretch with 2,
		// while FillHeight(2.0f).AutoHeight() ends as Auto with the 2 still stored.
		FSlot& FillHeight(const TAttribute<float>& InValue) { SizeRule = ESizeRule::Stretch; SizeValue = InValue; return *this; }
		FSlot& FillWidth(const TAttribute<float>& InValue) { SizeRule = ESizeRule::Stretch; SizeValue = InValue; return *this; }
		FSlot& MaxHeight(const TAttribute<float>& InValue) { MaxSize = InValue; return *this; }
		FSlot& MaxWidth(const TAttribute<float>& InValue) { MaxSize = InValue; return *this; }
		FSlot& MinHeight(const TAttribute<float>& InValue) { MinSize = InValue; return *this; }
		FSlot& MinWidth(const TAttribute<float>& InValue) { MinSize = InValue; return *this; }
		FSlot& Expose(FSlot*& OutSlot) { OutSlot = this; return *this; }

		ESizeRule GetSizeRule() const { return SizeRule; }
		float GetSizeValue() const { return SizeValue.Get(); }
		float GetMaxSize() const { return MaxSize.Get(); }
		float GetMinSize() const { return MinSize.Get(); }

		// A slot with no sizing call stretches with weight 1, so content that should keep its own
		// size needs AutoHeight or AutoWidth.
		ESizeRule SizeRule = ESizeRule::Stretch;
		TAttribute<float> SizeValue = 1.0f;
		// Like the size value, the limits are attributes and may be bound; 0 is what a slot holds
		// when no limit was given.
		TAttribute<float> MaxSize = 0.0f;
		TAttribute<float> MinSize = 0.0f;
	};

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;

	// The returned reference lets the caller chain padding, alignment and sizing onto the new
	// slot.
	FSlot& AddSlot() { return Children.Add(FSlot()); }
	FSlot& InsertSlot(int32 Index) { return Children.Insert(FSlot(), Index); }
	int32 RemoveSlot(const TSharedRef<SWidget>& SlotWidget) { return Children.Remove(SlotWidget); }
	void ClearChildren() { Children.Empty(); }
	int32 NumSlots() const { return Children.Num(); }
	// No range check here: Index must lie in 0..NumSlots() - 1.
	FSlot& GetSlot(int32 Index) { return Children[Index]; }
	EOrientation GetOrientation() const { return Orientation; }

protected:
	// The derived box passes its axis here, before its Construct adds any slot; no public call
	// changes it later.
	explicit SBoxPanel(EOrientation InOrientation);
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	void AddSlots(const TArray<FSlot>& InSlots);

	EOrientation Orientation;
	TPanelChildren<FSlot> Children;
};

class SLATE_API SVerticalBox : public SBoxPanel
{
public:
	// Returns a loose slot by value; it belongs to no panel until Construct hands the declared
	// slots to AddSlots.
	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SVerticalBox) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
	SLATE_END_ARGS()

	SVerticalBox() : SBoxPanel(Orient_Vertical) {}
	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};

class SLATE_API SHorizontalBox : public SBoxPanel
{
public:
	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SHorizontalBox) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
	SLATE_END_ARGS()

	SHorizontalBox() : SBoxPanel(Orient_Horizontal) {}
	void Construct(const FArguments& InArgs) { AddSlots(InArgs._Slots); }
};
