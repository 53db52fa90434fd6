// SListView<ItemType>: a list of rows, one per item of a source array, made by OnGenerateRow
// for the items in view, with selection (none, single, toggle, multi) and clicks.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Views/ITableRow.h"
#include "Widgets/Views/STableViewBase.h"

template <typename ItemType>
class SListView : public STableViewBase
{
public:
	DECLARE_DELEGATE_RetVal_TwoParams(TSharedRef<ITableRow>, FOnGenerateRow, ItemType, const TSharedRef<STableViewBase>&);
	DECLARE_DELEGATE_TwoParams(FOnSelectionChanged, ItemType, ESelectInfo::Type);
	DECLARE_DELEGATE_OneParam(FOnMouseButtonClick, ItemType);
	DECLARE_DELEGATE_OneParam(FOnMouseButtonDoubleClick, ItemType);
	DECLARE_DELEGATE_RetVal(TSharedPtr<SWidget>, FOnContextMenuOpening);

	SLATE_BEGIN_ARGS(SListView) : _ListItemsSource(nullptr), _SelectionMode(ESelectionMode::Multi), _ItemHeight(0.0f), _ClearSelectionOnClick(true) {}
		SLATE_ARGUMENT(const TArray<ItemType>*, ListItemsSource)
		SLATE_EVENT(FOnGenerateRow, OnGenerateRow)
		SLATE_EVENT(FOnSelectionChanged, OnSelectionChanged)
		SLATE_EVENT(FOnMouseButtonClick, OnMouseButtonClick)
		SLATE_EVENT(FOnMouseButtonDoubleClick, OnMouseButtonDoubleClick)
		SLATE_EVENT(FOnContextMenuOpening, OnContextMenuOpening)
		SLATE_ATTRIBUTE(ESelectionMode::Type, SelectionMode)
		SLATE_ATTRIBUTE(float, ItemHeight)
		SLATE_ARGUMENT(bool, ClearSelectionOnClick)
		SLATE_ARGUMENT(EVisibility, ScrollbarVisibility)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		// Only the pointer is kept. The array must outlive the view or be replaced through
		// SetItemsSource, and whoever edits it must call RequestListRefresh for the rows to
		// follow.
		ItemsSource = InArgs._ListItemsSource;
		OnGenerateRow = InArgs._OnGenerateRow;
		OnSelectionChanged = InArgs._OnSelectionChanged;
		OnClick = InArgs._OnMouseButtonClick;
		OnDoubleClick = InArgs._OnMouseButtonDoubleClick;
		OnContextMenu = InArgs._OnContextMenuOpening;
		SelectionMode = InArgs._SelectionMode;
		ItemHeight = InArgs._ItemHeight;
	}

	// Null is allowed and makes the list empty. The selection is left as it was, so it can still
	// hold items that the new array lacks.
	void SetItemsSource(const TArray<ItemType>* InItemsSource)
	{
		ItemsSource = InItemsSource;
		RequestListRefresh();
	}
	const TArray<ItemType>* GetItemsSource() const { return ItemsSource; }

	TArray<ItemType> GetSelectedItems() const { return SelectedItems; }
	int32 GetNumItemsSelected() const { return SelectedItems.Num(); }
	bool IsItemSelected(const ItemType& Item) const { return SelectedItems.Contains(Item); }
	// Replaces the whole selection and reports it even if Item was already the only one selected.
	// Item is taken by value, so passing an element of SelectedItems survives the Reset.
	void SetSelection(ItemType Item, ESelectInfo::Type SelectInfo = ESelectInfo::Direct)
	{
		SelectedItems.Reset();
		SelectedItems.Add(Item);
		OnSelectionChanged.ExecuteIfBound(Item, SelectInfo);
	}
	void SetItemSelection(ItemType Item, bool bSelected, ESelectInfo::Type SelectInfo = ESelectInfo::Direct)
	{
		// Asking for the state the item already has changes nothing and raises no event, which
		// also keeps duplicates out of SelectedItems.
		if (bSelected == IsItemSelected(Item))
		{
			return;
		}
		bSelected ? (void)SelectedItems.Add(Item) : (void)SelectedItems.Remove(Item);
		// A deselection reports a default ItemType (null for a pointer type) instead of the item
		// removed, so handlers must accept an empty item and read GetSelectedItems for the rest.
		OnSelectionChanged.ExecuteIfBound(bSelected ? Item : ItemType(), SelectInfo);
	}
	void ClearSelection()
	{
		// An empty selection raises no event. Otherwise handlers get one call with a default item
		// and Direct, even when a click on a row led here.
		if (SelectedItems.Num() > 0)
		{
			SelectedItems.Reset();
			OnSelectionChanged.ExecuteIfBound(ItemType(), ESelectInfo::Direct);
		}
	}
	/** The row made for an item, while it is in view. */
	TSharedPtr<ITableRow> WidgetFromItem(const ItemType& Item) const
	{
		// Null means that no row is held for the item, not that the item is missing from the
		// source.
		const TSharedPtr<ITableRow>* Row = RowsByItem.Find(Item);
		return Row != nullptr ? *Row : nullptr;
	}
	/** Scrolls so that the item's line is the first in view. */
	void RequestScrollIntoView(const ItemType& Item)
	{
		if (ItemsSource == nullptr)
		{
			return;
		}
		const int32 Index = ItemsSource->IndexOfByKey(Item);
		if (Index != INDEX_NONE)
		{
			const float ViewWidth = (float)LastViewSize.X;
			// At least 1, so an override that returns 0 can't cause a division by zero below.
			const int32 PerLine = FMath::Max(1, GetItemsPerLine(ViewWidth));
			SetScrollOffset((float)(Index / PerLine) * (float)GetItemSize(ViewWidth).Y);
		}
	}

	virtual void Private_OnRowClicked(int32 IndexInList, const FPointerEvent& MouseEvent) override
	{
		// The index comes from a row and may be stale after the array shrank, or INDEX_NONE if the
		// row was never placed; such a click is dropped.
		if (ItemsSource == nullptr || !ItemsSource->IsValidIndex(IndexInList))
		{
			return;
		}
		const ItemType& Item = (*ItemsSource)[IndexInList];
		switch (SelectionMode.Get(ESelectionMode::Multi))
		{
		// Nothing is selected in this mode, but OnClick below still runs.
		case ESelectionMode::None:
			break;
		case ESelectionMode::SingleToggle:
			// A click on the selected item clears the selection; a click on another item moves it
			// there.
			if (IsItemSelected(Item))
			{
				ClearSelection();
				break;
			}
			SetSelection(Item, ESelectInfo::OnMouseClick);
			break;
		case ESelectionMode::Multi:
			// With Ctrl down the click toggles this item alone and keeps the others; without it
			// the item becomes the only one selected.
			if (MouseEvent.IsControlDown())
			{
				SetItemSelection(Item, !IsItemSelected(Item), ESelectInfo::OnMouseClick);
				break;
			}
			SetSelection(Item, ESelectInfo::OnMouseClick);
			break;
		default:
			SetSelection(Item, ESelectInfo::OnMouseClick);
			break;
		}
		// Runs after the selection changed, so a click handler that reads GetSelectedItems sees
		// the new state.
		OnClick.ExecuteIfBound(Item);
	}
	virtual void Private_OnRowDoubleClicked(int32 IndexInList) override
	{
		if (ItemsSource != nullptr && ItemsSource->IsValidIndex(IndexInList))
		{
			OnDoubleClick.ExecuteIfBound((*ItemsSource)[IndexInList]);
		}
	}
	virtual bool Private_IsIndexSelected(int32 IndexInList) const override
	{
		return ItemsSource != nullptr && ItemsSource->IsValidIndex(IndexInList) && IsItemSelected((*ItemsSource)[IndexInList]);
	}
	virtual TSharedPtr<SWidget> Private_OnContextMenuOpening(int32 IndexInList) override
	{
		if (!OnContextMenu.IsBound())
		{
			return nullptr;
		}
		// A right-click outside the selection first selects the row under it, so that the menu
		// acts on that item. On a selected row the selection stays whole, and the menu can act on
		// all of it.
		if (ItemsSource != nullptr && ItemsSource->IsValidIndex(IndexInList) && !Private_IsIndexSelected(IndexInList))
		{
			SetSelection((*ItemsSource)[IndexInList], ESelectInfo::OnMouseClick);
		}
		return OnContextMenu.Execute();
	}

protected:
	virtual int32 GetNumItems() const override { return ItemsSource != nullptr ? ItemsSource->Num() : 0; }

	virtual TSharedRef<ITableRow> GenerateRow(int32 ItemIndex) override
	{
		// A row stays with its item while the item stays in view, wherever a refresh or a scroll
		// moves it; only RebuildList makes every row again.
		const ItemType& Item = (*ItemsSource)[ItemIndex];
		// Looked up by item, not by index, since an insertion above shifts indices while the item
		// keeps its row and the state in it.
		if (const TSharedPtr<ITableRow>* Existing = RowsByItem.Find(Item))
		{
			return Existing->ToSharedRef();
		}
		check(OnGenerateRow.IsBound());
		TSharedRef<ITableRow> Row = OnGenerateRow.Execute(Item, SharedThis(this));
		RowsByItem.Add(Item, Row);
		return Row;
	}

	// The kept indices are translated to items first, because rows are keyed by item. An index
	// outside the source adds nothing, so with a null source every row is dropped.
	virtual void ForgetRowsExcept(const TSet<int32>& KeptIndices) override
	{
		TSet<ItemType> Kept;
		for (int32 Index : KeptIndices)
		{
			if (ItemsSource != nullptr && ItemsSource->IsValidIndex(Index))
			{
				Kept.Add((*ItemsSource)[Index]);
			}
		}
		// Keys are collected first and removed afterwards, since removing entries while the loop
		// walks the map would disturb the iteration.
		TArray<ItemType> Gone;
		for (const TPair<ItemType, TSharedPtr<ITableRow>>& Entry : RowsByItem)
		{
			if (!Kept.Contains(Entry.Key))
			{
				Gone.Add(Entry.Key);
			}
		}
		for (const ItemType& Item : Gone)
		{
			RowsByItem.Remove(Item);
		}
	}

	const TArray<ItemType>* ItemsSource = nullptr;
	FOnGenerateRow OnGenerateRow;
	FOnSelectionChanged OnSelectionChanged;
	FOnMouseButtonClick OnClick;
	FOnMouseButtonDoubleClick OnDoubleClick;
	FOnContextMenuOpening OnContextMenu;
	TAttribute<ESelectionMode::Type> SelectionMode;
	// Copies in the order they were selected. Lookups are linear, so a very large selection makes
	// each IsItemSelected slower.
	TArray<ItemType> SelectedItems;
	// ItemType must be hashable and comparable to serve as the key, and equal items map to one
	// row.
	TMap<ItemType, TSharedPtr<ITableRow>> RowsByItem;
};
