/*
 * Arranges children in grids, either with equal cells or with rows and columns sized by their
 * content. Both panels derive their line counts from the children's positions, leaving collapsed
 * ones out, and repeat that work when measuring and when arranging. The uniform panel divides the
 * allotted space evenly; the other first gives lines their desired size and then shares what is
 * left by fill weights.
 */
#include "Layout/LayoutUtils.h"
#include "Widgets/Layout/SGridPanel.h"
#include "Widgets/Layout/SUniformGridPanel.h"

void SUniformGridPanel::Construct(const FArguments& InArgs)
{
	SlotPadding = InArgs._SlotPadding;
	MinDesiredSlotWidth = InArgs._MinDesiredSlotWidth;
	MinDesiredSlotHeight = InArgs._MinDesiredSlotHeight;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

// The highest used index decides, gaps included: children at column 2, row 0 and column 0, row 1
// make 3 columns and 2 rows. With no child counted both are 0.
void SUniformGridPanel::CountCells(int32& OutColumns, int32& OutRows) const
{
	OutColumns = 0;
	OutRows = 0;
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		if (Children[Index].GetWidget()->GetVisibility() != EVisibility::Collapsed)
		{
			OutColumns = FMath::Max(OutColumns, Children[Index].Column + 1);
			OutRows = FMath::Max(OutRows, Children[Index].Row + 1);
		}
	}
}

FVector2D SUniformGridPanel::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	int32 Columns = 0;
	int32 Rows = 0;
	CountCells(Columns, Rows);
	FVector2D Cell(MinDesiredSlotWidth.Get(0.0f), MinDesiredSlotHeight.Get(0.0f));
	const FVector2D Padding = SlotPadding.Get(FMargin(0.0f)).GetDesiredSize();
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const TSharedRef<SWidget>& Child = Children[Index].GetWidget();
		if (Child->GetVisibility() != EVisibility::Collapsed)
		{
			const FVector2D Size = Child->GetDesiredSize() + Padding;
			// The largest child on each axis sets every cell. With a minimum of 50x20 and padding
			// of 2 on each side, children of 40x30 and 60x10 give a 64x34 cell, so a 3 by 2 grid
			// wants 192x68.
			Cell = FVector2D(FMath::Max(Cell.X, Size.X), FMath::Max(Cell.Y, Size.Y));
		}
	}
	return FVector2D(Cell.X * Columns, Cell.Y * Rows);
}

void SUniformGridPanel::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	int32 Columns = 0;
	int32 Rows = 0;
	CountCells(Columns, Rows);
	// Keeps the division below from dividing by zero.
	if (Columns == 0 || Rows == 0)
	{
		return;
	}
	// An area of 300x100 with 3 columns and 2 rows gives 100x50 cells, so column 2, row 1 starts
	// at (200, 50).
	const FVector2D Cell = AllottedGeometry.GetLocalSize() / FVector2D(Columns, Rows);
	const FMargin Padding = SlotPadding.Get(FMargin(0.0f));
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		FVector2D Offset;
		FVector2D Size;
		AlignChild(Cell, Slot.GetWidget()->GetDesiredSize(), Padding, Slot.GetHorizontalAlignment(), Slot.GetVerticalAlignment(), Offset, Size);
		ArrangedChildren.AddWidget(AllottedGeometry, Slot.GetWidget(), Offset + FVector2D(Cell.X * Slot.Column, Cell.Y * Slot.Row), Size);
	}
}

void SGridPanel::Construct(const FArguments& InArgs)
{
	ColumnFill = InArgs._FillColumns;
	RowFill = InArgs._FillRows;
	for (const FSlot& Slot : InArgs._Slots)
	{
		Children.Add(Slot);
	}
}

void SGridPanel::SetColumnFill(int32 ColumnId, float Coefficient)
{
	// Grows the list with zero weights up to the given column, so columns skipped on the way take
	// no extra space.
	while (ColumnFill.Num() <= ColumnId)
	{
		ColumnFill.Add(0.0f);
	}
	ColumnFill[ColumnId] = Coefficient;
}

void SGridPanel::SetRowFill(int32 RowId, float Coefficient)
{
	while (RowFill.Num() <= RowId)
	{
		RowFill.Add(0.0f);
	}
	RowFill[RowId] = Coefficient;
}

// Expects empty arrays and grows them to the last line that a visible child covers. Each line
// takes the largest share asked of it: a child 120 wide over two columns asks 60 of each, and a
// column already at 100 stays there.
void SGridPanel::MeasureLines(TArray<float>& OutColumns, TArray<float>& OutRows) const
{
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		if (Slot.GetWidget()->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		while (OutColumns.Num() < Slot.Column + Slot.ColumnSpanValue)
		{
			OutColumns.Add(0.0f);
		}
		while (OutRows.Num() < Slot.Row + Slot.RowSpanValue)
		{
			OutRows.Add(0.0f);
		}
		// A spanning cell shares its size evenly between the lines it covers.
		const FVector2D Size = Slot.GetWidget()->GetDesiredSize() + Slot.GetPadding().GetDesiredSize();
		for (int32 Column = Slot.Column; Column < Slot.Column + Slot.ColumnSpanValue; ++Column)
		{
			OutColumns[Column] = FMath::Max(OutColumns[Column], (float)Size.X / Slot.ColumnSpanValue);
		}
		for (int32 Row = Slot.Row; Row < Slot.Row + Slot.RowSpanValue; ++Row)
		{
			OutRows[Row] = FMath::Max(OutRows[Row], (float)Size.Y / Slot.RowSpanValue);
		}
	}
}

FVector2D SGridPanel::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	TArray<float> Columns;
	TArray<float> Rows;
	MeasureLines(Columns, Rows);
	float Width = 0.0f;
	float Height = 0.0f;
	for (float Column : Columns)
	{
		Width += Column;
	}
	for (float Row : Rows)
	{
		Height += Row;
	}
	return FVector2D(Width, Height);
}

namespace Tesku::Private::GridPanel
{
	/** Line sizes once fill coefficients share what the desired sizes leave. */
	TArray<float> Distribute(const TArray<float>& Desired, const TArray<float>& Fill, float Allotted)
	{
		TArray<float> Out = Desired;
		float Used = 0.0f;
		float Weights = 0.0f;
		for (int32 Index = 0; Index < Out.Num(); ++Index)
		{
			Used += Out[Index];
			Weights += Fill.IsValidIndex(Index) ? Fill[Index] : 0.0f;
		}
		// Lines never shrink: if the desired sizes exceed the space, the extra is 0 and they
		// overflow it.
		const float Extra = FMath::Max(0.0f, Allotted - Used);
		// Desired sizes 50 and 30 with weights 1 and 3 in a space of 160 leave 80 to share, giving
		// 70 and 90. Testing the weights here avoids a division by zero and leaves the sizes alone
		// when nothing fills.
		for (int32 Index = 0; Index < Out.Num() && Weights > 0.0f; ++Index)
		{
			Out[Index] += Fill.IsValidIndex(Index) ? Extra * Fill[Index] / Weights : 0.0f;
		}
		return Out;
	}
}

void SGridPanel::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	TArray<float> Columns;
	TArray<float> Rows;
	MeasureLines(Columns, Rows);
	Columns = Tesku::Private::GridPanel::Distribute(Columns, ColumnFill, (float)AllottedGeometry.GetLocalSize().X);
	Rows = Tesku::Private::GridPanel::Distribute(Rows, RowFill, (float)AllottedGeometry.GetLocalSize().Y);
	for (int32 Index = 0; Index < Children.Num(); ++Index)
	{
		const FSlot& Slot = Children[Index];
		// Needed for more than hiding: MeasureLines skipped this child, so its row or column may
		// lie beyond the arrays.
		if (Slot.GetWidget()->GetVisibility() == EVisibility::Collapsed)
		{
			continue;
		}
		FVector2D Start(0.0, 0.0);
		FVector2D Cell(0.0, 0.0);
		// Lines before the child add to its start, and those it spans add to its cell. With
		// columns 40, 60 and 100, a child at column 1 spanning two starts at 40 and gets 160.
		for (int32 Column = 0; Column < Slot.Column + Slot.ColumnSpanValue; ++Column)
		{
			(Column < Slot.Column ? Start.X : Cell.X) += Columns[Column];
		}
		for (int32 Row = 0; Row < Slot.Row + Slot.RowSpanValue; ++Row)
		{
			(Row < Slot.Row ? Start.Y : Cell.Y) += Rows[Row];
		}
		FVector2D Offset;
		FVector2D Size;
		AlignChild(Cell, Slot.GetWidget()->GetDesiredSize(), Slot.GetPadding(), Slot.GetHorizontalAlignment(), Slot.GetVerticalAlignment(), Offset, Size);
		ArrangedChildren.AddWidget(AllottedGeometry, Slot.GetWidget(), Start + Offset, Size);
	}
}
