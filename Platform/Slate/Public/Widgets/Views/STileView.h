// STileView<ItemType>: a list view that lays its rows out as tiles of a fixed size, as many to a
// line as fit.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/Views/SListView.h"

// Rows, selection and clicks come from the list view; this class adds the tile width and how many
// tiles share a line. Because the base depends on ItemType, inherited members need this-> to be
// found.
template <typename ItemType>
class STileView : public SListView<ItemType>
{
public:
	using FOnGenerateRow = typename SListView<ItemType>::FOnGenerateRow;
	using FOnSelectionChanged = typename SListView<ItemType>::FOnSelectionChanged;
	using FOnMouseButtonClick = typename SListView<ItemType>::FOnMouseButtonClick;
	using FOnMouseButtonDoubleClick = typename SListView<ItemType>::FOnMouseButtonDoubleClick;
	using FOnContextMenuOpening = typename SListView<ItemType>::FOnContextMenuOpening;

	SLATE_BEGIN_ARGS(STileView) : _ListItemsSource(nullptr), _SelectionMode(ESelectionMode::Multi), _ItemWidth(128.0f), _ItemHeight(128.0f) {}
		SLATE_ARGUMENT(const TArray<ItemType>*, ListItemsSource)
		SLATE_EVENT(FOnGenerateRow, OnGenerateTile)
		SLATE_EVENT(FOnSelectionChanged, OnSelectionChanged)
		SLATE_EVENT(FOnMouseButtonClick, OnMouseButtonClick)
		SLATE_EVENT(FOnMouseButtonDoubleClick, OnMouseButtonDoubleClick)
		SLATE_EVENT(FOnContextMenuOpening, OnContextMenuOpening)
		SLATE_ATTRIBUTE(ESelectionMode::Type, SelectionMode)
		SLATE_ATTRIBUTE(float, ItemWidth)
		SLATE_ATTRIBUTE(float, ItemHeight)
		SLATE_ARGUMENT(EVisibility, ScrollbarVisibility)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		// The arguments are repacked for the base Construct, with OnGenerateTile passed as
		// OnGenerateRow, so a tile is an ordinary row to the list code.
		typename SListView<ItemType>::FArguments ListArgs;
		ListArgs.ListItemsSource(InArgs._ListItemsSource)
			.OnGenerateRow(InArgs._OnGenerateTile)
			.OnSelectionChanged(InArgs._OnSelectionChanged)
			.OnMouseButtonClick(InArgs._OnMouseButtonClick)
			.OnMouseButtonDoubleClick(InArgs._OnMouseButtonDoubleClick)
			.OnContextMenuOpening(InArgs._OnContextMenuOpening)
			.SelectionMode(InArgs._SelectionMode)
			.ItemHeight(InArgs._ItemHeight);
		SListView<ItemType>::Construct(ListArgs);
		// The list's Construct sets ItemHeight but knows no width, so the width is stored here.
		this->ItemWidth = InArgs._ItemWidth;
	}

	// A new width changes how many tiles fit on a line, hence the refresh.
	void SetItemWidth(const TAttribute<float>& InWidth) { this->ItemWidth = InWidth; this->RequestListRefresh(); }
	void SetItemHeight(const TAttribute<float>& InHeight) { this->ItemHeight = InHeight; this->RequestListRefresh(); }

protected:
	virtual int32 GetItemsPerLine(float ViewWidth) const override
	{
		const float Width = this->ItemWidth.Get(128.0f);
		// The fraction is cut off: a view 500 wide with tiles of 128 gives 3 per line. A view
		// narrower than one tile still gives 1, and a width of 0 or less gives 1 without dividing.
		return Width > 0.0f ? FMath::Max(1, (int32)(ViewWidth / Width)) : 1;
	}
};
