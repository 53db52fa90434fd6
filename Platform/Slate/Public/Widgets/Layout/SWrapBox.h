// SWrapBox: slots placed along a line, a new line begun when the next one would pass the wrap
// width (a preferred width, or the width the box was last given).
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

class SLATE_API SWrapBox : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		/** The slot takes the rest of its line, however wide its content asks to be. */
		FSlot& FillEmptySpace(bool bInFill) { bFillEmptySpace = bInFill; return *this; }
		FSlot& ForceNewLine(bool bInForce) { bForceNewLine = bInForce; return *this; }
		bool bFillEmptySpace = false;
		bool bForceNewLine = false;
	};

	static FSlot Slot() { return FSlot(); }

	SLATE_BEGIN_ARGS(SWrapBox) : _PreferredSize(100.0f), _InnerSlotPadding(FVector2D(0.0, 0.0)), _UseAllottedSize(false) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ATTRIBUTE(float, PreferredSize)
		SLATE_ARGUMENT(FVector2D, InnerSlotPadding)
		SLATE_ARGUMENT(bool, UseAllottedSize)
	SLATE_END_ARGS()

	SWrapBox() : Children(this) {}
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;

	FSlot& AddSlot() { return Children.Add(FSlot()); }
	int32 RemoveSlot(const TSharedRef<SWidget>& Widget) { return Children.Remove(Widget); }
	void ClearChildren() { Children.Empty(); }
	int32 NumSlots() const { return Children.Num(); }
	void SetWrapSize(const TAttribute<float>& InSize) { PreferredSize = InSize; }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	float GetWrapWidth() const;
	/** Offsets and sizes of the visible slots when wrapped at Width; the overall size. */
	FVector2D Place(float Width, TArray<FVector2D>& OutOffsets, TArray<FVector2D>& OutSizes) const;

	TPanelChildren<FSlot> Children;
	TAttribute<float> PreferredSize;
	FVector2D InnerSlotPadding = FVector2D(0.0, 0.0);
	bool bUseAllottedSize = false;
	mutable float LastWrapWidth = 0.0f;
};
