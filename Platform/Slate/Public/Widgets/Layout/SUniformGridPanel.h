// SUniformGridPanel: slots in cells of one size (the largest child's), by column and row.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

// Keeps slots that each name their own column and row, with a padding and minimum cell size common
// to the whole panel. CountCells supplies the grid's extent, so no column or row count has to be
// declared.
class SLATE_API SUniformGridPanel : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		FSlot() = default;
		// The cell is stored as given, with no test for negative numbers or for a cell already in
		// use.
		FSlot(int32 InColumn, int32 InRow) : Column(InColumn), Row(InRow) {}
		int32 Column = 0;
		int32 Row = 0;
	};

	// Makes a free-standing slot for a declaration; AddSlot puts one straight into a live panel.
	static FSlot Slot(int32 Column, int32 Row) { return FSlot(Column, Row); }

	// Minimums of 0 demand no extra room in the cells.
	SLATE_BEGIN_ARGS(SUniformGridPanel) : _SlotPadding(FMargin(0.0f)), _MinDesiredSlotWidth(0.0f), _MinDesiredSlotHeight(0.0f) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ATTRIBUTE(FMargin, SlotPadding)
		SLATE_ATTRIBUTE(float, MinDesiredSlotWidth)
		SLATE_ATTRIBUTE(float, MinDesiredSlotHeight)
	SLATE_END_ARGS()

	SUniformGridPanel() : Children(this) {}
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	FSlot& AddSlot(int32 Column, int32 Row) { return Children.Add(FSlot(Column, Row)); }
	// Drops the slots only; the padding and the minimum sizes stay for those added next.
	void ClearChildren() { Children.Empty(); }

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	void CountCells(int32& OutColumns, int32& OutRows) const;

	TPanelChildren<FSlot> Children;
	TAttribute<FMargin> SlotPadding;
	TAttribute<float> MinDesiredSlotWidth;
	TAttribute<float> MinDesiredSlotHeight;
};
