// STableRow<ItemType>: the row (or tile) a list view makes for an item: its content on a brush
// that shows selection; a press selects the item, a double-click reports it, a drag can begin.
#pragma once

#include "CoreMinimal.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Views/ITableRow.h"
#include "Widgets/Views/STableViewBase.h"

DECLARE_DELEGATE_RetVal_TwoParams(FReply, FOnTableRowDragDetected, const FGeometry&, const FPointerEvent&);

// One object serves as both the row interface that the list view talks to and the widget that gets
// drawn. Input handlers don't change the selection themselves; they pass the row's index to the
// owning table, which maps it to an item.
template <typename ItemType>
class STableRow : public ITableRow, public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STableRow) : _Style(nullptr), _Padding(FMargin(0.0f)), _ShowSelection(true) {}
		SLATE_STYLE_ARGUMENT(FTableRowStyle, Style)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ARGUMENT(bool, ShowSelection)
		SLATE_EVENT(FOnTableRowDragDetected, OnDragDetected)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs, const TSharedRef<STableViewBase>& InOwnerTable)
	{
		// The style is copied, and the app's "TableView.Row" style stands in when none was given.
		Style = InArgs._Style != nullptr ? *InArgs._Style : FAppStyle::GetWidgetStyle<FTableRowStyle>(TEXT("TableView.Row"));
		// Held weakly, because the list keeps its rows through shared pointers and a strong
		// pointer back would keep both alive forever. Each use must pin it and cope with a table
		// that is gone.
		OwnerTable = InOwnerTable;
		bShowSelection = InArgs._ShowSelection;
		DragDetected = InArgs._OnDragDetected;
		ChildSlot.Padding(InArgs._Padding)[InArgs._Content.Widget];
	}

	void SetContent(TSharedRef<SWidget> InContent) { ChildSlot[InContent]; }
	TSharedRef<SWidget> GetContent() const { return ChildSlot.GetWidget(); }

	virtual TSharedRef<SWidget> AsWidget() override { return AsShared(); }
	virtual int32 GetIndexInList() const override { return IndexInList; }
	// A kept row can move to another place in the list, so its index has to be set again then;
	// clicks and selection checks go by this number.
	virtual void SetIndexInList(int32 InIndex) override { IndexInList = InIndex; }
	// Asks the table every time instead of caching, so a selection change needs no message to the
	// rows. A row whose table is gone counts as unselected.
	virtual bool IsItemSelected() const override
	{
		const TSharedPtr<STableViewBase> Owner = OwnerTable.Pin();
		return Owner.IsValid() && Owner->Private_IsIndexSelected(IndexInList);
	}

	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override
	{
		const TSharedPtr<STableViewBase> Owner = OwnerTable.Pin();
		if (!Owner.IsValid() || !IsEnabled())
		{
			return FReply::Unhandled();
		}
		if (MouseEvent.GetEffectingButton() == EKeys::LeftMouseButton)
		{
			// A press on a selected item keeps the selection, so that all of it can be dragged; the
			// release makes the change when no drag began.
			bSelectOnRelease = IsItemSelected() && !MouseEvent.IsControlDown() && !MouseEvent.IsShiftDown();
			// With three items selected in Multi mode, a plain press on one of them changes
			// nothing yet; a release without a drag then leaves only that one. A press with Ctrl
			// or Shift, or on an unselected item, acts at once.
			if (!bSelectOnRelease)
			{
				Owner->Private_OnRowClicked(IndexInList, MouseEvent);
			}
			FReply Reply = FReply::Handled();
			// Drag detection is requested only when a handler is bound; otherwise the press stays
			// a plain click.
			if (DragDetected.IsBound())
			{
				Reply.DetectDrag(AsShared(), EKeys::LeftMouseButton);
			}
			return Reply;
		}
		return FReply::Unhandled();
	}
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override
	{
		const TSharedPtr<STableViewBase> Owner = OwnerTable.Pin();
		if (Owner.IsValid() && MouseEvent.GetEffectingButton() == EKeys::LeftMouseButton && bSelectOnRelease)
		{
			// Cleared before the table is called, so one press leads to at most one deferred
			// click.
			bSelectOnRelease = false;
			Owner->Private_OnRowClicked(IndexInList, MouseEvent);
			return FReply::Handled();
		}
		if (Owner.IsValid() && MouseEvent.GetEffectingButton() == EKeys::RightMouseButton)
		{
			const TSharedPtr<SWidget> Menu = Owner->Private_OnContextMenuOpening(IndexInList);
			return Menu.IsValid() ? FReply::Handled() : FReply::Unhandled();
		}
		return FReply::Unhandled();
	}
	virtual FReply OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override
	{
		const TSharedPtr<STableViewBase> Owner = OwnerTable.Pin();
		if (!Owner.IsValid() || MouseEvent.GetEffectingButton() != EKeys::LeftMouseButton)
		{
			return FReply::Unhandled();
		}
		Owner->Private_OnRowDoubleClicked(IndexInList);
		return FReply::Handled();
	}
	virtual FReply OnDragDetected(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override
	{
		// A drag has begun, so the release that ends it must not reduce the selection being
		// dragged to a single item.
		bSelectOnRelease = false;
		return DragDetected.IsBound() ? DragDetected.Execute(MyGeometry, MouseEvent) : FReply::Unhandled();
	}
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override
	{
		if (bShowSelection && IsItemSelected())
		{
			// Points into this row's own Style, so the record must not be used after the row is
			// destroyed. An unselected row leaves the brush as it was.
			OutRecord.Brush = &Style.ActiveBrush;
		}
	}

protected:
	FTableRowStyle Style;
	TWeakPtr<STableViewBase> OwnerTable;
	FOnTableRowDragDetected DragDetected;
	// INDEX_NONE until the row is placed; the list ignores clicks with that index and reports it
	// as not selected.
	int32 IndexInList = INDEX_NONE;
	bool bShowSelection = true;
	/** The press fell on a selected item: the release selects. */
	bool bSelectOnRelease = false;
};
