// SSplitter: slots side by side (or stacked) sharing the space by their values, with a handle of
// a fixed thickness between neighbours.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

// Keeps an ordered list of slots, each with a size value and a minimum, plus one orientation and
// one handle thickness for the whole panel. Slots come from the arguments or from AddSlot, and can
// be altered later through SlotAt.
class SLATE_API SSplitter : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		// Returns the slot itself so that settings can be chained in a declaration.
		FSlot& Value(const TAttribute<float>& InValue) { SizeValue = InValue; return *this; }
		FSlot& MinSize(float InMin) { MinSizeValue = InMin; return *this; }
		// Slots left alone all carry 1, so none outweighs another.
		TAttribute<float> SizeValue = 1.0f;
		float MinSizeValue = 0.0f;
	};

	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SSplitter) : _Orientation(Orient_Horizontal), _PhysicalSplitterHandleSize(5.0f) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_ARGUMENT(float, PhysicalSplitterHandleSize)
	SLATE_END_ARGS()

	SSplitter() : Children(this) {}
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	FSlot& AddSlot() { return Children.Add(FSlot()); }
	// The index is passed on unchecked, so keep it between 0 and NumSlots() - 1.
	FSlot& SlotAt(int32 Index) { return Children[Index]; }
	int32 NumSlots() const { return Children.Num(); }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	TPanelChildren<FSlot> Children;
	EOrientation Orientation = Orient_Horizontal;
	float HandleSize = 5.0f;
};
