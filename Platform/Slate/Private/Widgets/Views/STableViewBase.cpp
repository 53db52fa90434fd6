/*
 * Shows a long list while keeping row widgets only for the lines in and just past the view. Tick
 * watches the view size, scroll offset and item count, and calls RegenerateRows when one differs
 * from the values stored by the last run or a refresh is pending. RegenerateRows measures, clamps
 * the offset and rebuilds the row and index arrays, which ArrangeChildren then reads together. The
 * wheel only moves the offset; the rows follow at a later Tick.
 */
#include "Widgets/Views/STableViewBase.h"

namespace Tesku::Private::TableView
{
	// A row height to start from before any row was measured.
	constexpr float DefaultRowHeight = 16.0f;
}

STableViewBase::STableViewBase()
{
	SetClipping(EWidgetClipping::ClipToBounds);
}

FVector2D STableViewBase::GetItemSize(float ViewWidth) const
{
	// An explicit height wins, then the height measured from the first row, then the default.
	const float Height = ItemHeight.Get(0.0f) > 0.0f ? ItemHeight.Get() : (MeasuredRowHeight > 0.0f ? MeasuredRowHeight : Tesku::Private::TableView::DefaultRowHeight);
	const int32 PerLine = GetItemsPerLine(ViewWidth);
	const float Width = PerLine > 1 || ItemWidth.Get(0.0f) > 0.0f ? ItemWidth.Get(ViewWidth) : ViewWidth;
	return FVector2D(Width, Height);
}

FVector2D STableViewBase::ComputeDesiredSize(float LayoutScaleMultiplier) const
{
	float Width = 0.0f;
	for (const TSharedRef<SWidget>& Row : GeneratedChildren.Rows)
	{
		Width = FMath::Max(Width, (float)Row->GetDesiredSize().X);
	}
	const FVector2D Item = GetItemSize(Width);
	const int32 PerLine = FMath::Max(1, GetItemsPerLine(LastViewSize.X > 0.0 ? (float)LastViewSize.X : Width));
	// Rounds up so a partly filled last line counts: 10 items at 3 per line give 4 lines.
	const int32 Lines = (GetNumItems() + PerLine - 1) / PerLine;
	return FVector2D(FMath::Max(Width, (float)Item.X), (float)Item.Y * (float)Lines);
}

void STableViewBase::RegenerateRows(float ViewWidth, float ViewHeight)
{
	++GenerationCount;
	const int32 NumItems = GetNumItems();
	if (bRebuildPending)
	{
		ForgetRowsExcept(TSet<int32>());
		bRebuildPending = false;
	}
	// Rows size themselves when no item height is given: the first row's height serves for all.
	if (ItemHeight.Get(0.0f) <= 0.0f && NumItems > 0)
	{
		// Has to run before GetItemSize below, which reads MeasuredRowHeight.
		const TSharedRef<SWidget> First = GenerateRow(0)->AsWidget();
		First->SlatePrepass(GetPrepassLayoutScaleMultiplier());
		MeasuredRowHeight = (float)First->GetDesiredSize().Y;
	}
	const int32 PerLine = FMath::Max(1, GetItemsPerLine(ViewWidth));
	FVector2D Item = GetItemSize(ViewWidth);
	const int32 Lines = (NumItems + PerLine - 1) / PerLine;
	const float MaxOffset = FMath::Max(0.0f, (float)Item.Y * (float)Lines - ViewHeight);
	ScrollOffset = FMath::Clamp(ScrollOffset, 0.0f, MaxOffset);

	// The lines in view, and one more so that a partly shown line is there.
	const int32 FirstLine = Item.Y > 0.0 ? (int32)(ScrollOffset / (float)Item.Y) : 0;
	const int32 VisibleLines = Item.Y > 0.0 ? (int32)FMath::CeilToInt(ViewHeight / (float)Item.Y) + 1 : Lines;
	const int32 First = FMath::Min(NumItems, FirstLine * PerLine);
	const int32 End = FMath::Min(NumItems, (FirstLine + VisibleLines) * PerLine);

	GeneratedChildren.Rows.Reset();
	GeneratedIndices.Reset();
	TSet<int32> Kept;
	for (int32 Index = First; Index < End; ++Index)
	{
		TSharedRef<ITableRow> Row = GenerateRow(Index);
		Row->SetIndexInList(Index);
		TSharedRef<SWidget> Widget = Row->AsWidget();
		Widget->AssignParentWidget(AsShared());
		GeneratedChildren.Rows.Add(Widget);
		GeneratedIndices.Add(Index);
		Kept.Add(Index);
	}
	// Row 0 may have been made only for measuring; it is not in Kept unless it is in the range
	// above.
	ForgetRowsExcept(Kept);
	// Tick compares against these snapshots, so one left stale would make it regenerate the rows
	// again.
	LastViewSize = FVector2D(ViewWidth, ViewHeight);
	LastScrollOffset = ScrollOffset;
	LastNumItems = NumItems;
	bRefreshPending = false;
	Invalidate();
}

void STableViewBase::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	if (!HasBeenArranged())
	{
		return;
	}
	const FVector2D View = AllottedGeometry.GetLocalSize();
	if (bRefreshPending || View != LastViewSize || ScrollOffset != LastScrollOffset || GetNumItems() != LastNumItems)
	{
		RegenerateRows((float)View.X, (float)View.Y);
	}
}

void STableViewBase::ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const
{
	const float ViewWidth = (float)AllottedGeometry.GetLocalSize().X;
	const int32 PerLine = FMath::Max(1, GetItemsPerLine(ViewWidth));
	const FVector2D Item = GetItemSize(ViewWidth);
	for (int32 Child = 0; Child < GeneratedChildren.Rows.Num(); ++Child)
	{
		const int32 Index = GeneratedIndices[Child];
		const int32 Line = Index / PerLine;
		const int32 Column = Index % PerLine;
		ArrangedChildren.AddWidget(AllottedGeometry, GeneratedChildren.Rows[Child], FVector2D(Column * Item.X, Line * Item.Y - ScrollOffset), Item);
	}
}

FReply STableViewBase::OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	const float Before = ScrollOffset;
	const FVector2D Item = GetItemSize((float)MyGeometry.GetLocalSize().X);
	SetScrollOffset(ScrollOffset - MouseEvent.GetWheelDelta() * (float)Item.Y);
	const int32 PerLine = FMath::Max(1, GetItemsPerLine((float)MyGeometry.GetLocalSize().X));
	const int32 Lines = (GetNumItems() + PerLine - 1) / PerLine;
	// Clamped here, not left to RegenerateRows, so the comparison below sees real movement and the
	// wheel goes unhandled at either end.
	ScrollOffset = FMath::Clamp(ScrollOffset, 0.0f, FMath::Max(0.0f, (float)Item.Y * Lines - (float)MyGeometry.GetLocalSize().Y));
	return ScrollOffset != Before ? FReply::Handled() : FReply::Unhandled();
}
