// SGridPanel: slots in cells by column and row (spanning several if asked); each column is as
// wide as its widest cell and each row as tall as its tallest, fill coefficients share the rest.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SPanel.h"

class SLATE_API SGridPanel : public SPanel
{
public:
	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		FSlot() = default;
		FSlot(int32 InColumn, int32 InRow) : Column(InColumn), Row(InRow) {}
		FSlot& ColumnSpan(int32 InSpan) { ColumnSpanValue = FMath::Max(1, InSpan); return *this; }
		FSlot& RowSpan(int32 InSpan) { RowSpanValue = FMath::Max(1, InSpan); return *this; }
		int32 Column = 0;
		int32 Row = 0;
		int32 ColumnSpanValue = 1;
		int32 RowSpanValue = 1;
	};

	static FSlot Slot(int32 Column, int32 Row) { return FSlot(Column, Row); }

	SLATE_BEGIN_ARGS(SGridPanel) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ARGUMENT(TArray<float>, FillColumns)
		SLATE_ARGUMENT(TArray<float>, FillRows)
	SLATE_END_ARGS()

	SGridPanel() : Children(this) {}
	void Construct(const FArguments& InArgs);

	virtual FChildren* GetChildren() override { return &Children; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	FSlot& AddSlot(int32 Column, int32 Row) { return Children.Add(FSlot(Column, Row)); }
	void ClearChildren() { Children.Empty(); }
	void SetColumnFill(int32 ColumnId, float Coefficient);
	void SetRowFill(int32 RowId, float Coefficient);

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	void MeasureLines(TArray<float>& OutColumns, TArray<float>& OutRows) const;

	TPanelChildren<FSlot> Children;
	TArray<float> ColumnFill;
	TArray<float> RowFill;
};
