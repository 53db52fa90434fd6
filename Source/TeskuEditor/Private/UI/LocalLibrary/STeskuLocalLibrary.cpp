// The local library view's frame: its layout with the control ids, the subscriptions to the local
// index and the tile scale, the refresh step that shows a query's result, the count line, the
// message over an empty grid and the tile sizes.
#include "UI/LocalLibrary/STeskuLocalLibrary.h"

#include "AssetThumbnail.h"
#include "Search/TeskuLocalLibrary.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STileView.h"

// Builds the view's widgets and keeps them in step with the query results. The layout binds texts,
// visibility and tile sizes to functions that Slate asks again as it draws, so changing a member
// is enough to update them. The grid is different: it reads the Tiles array through a pointer and
// has to be told when that changes. ApplyResult does this, replacing tiles, facets and counts
// together and carrying the selection over. A change of the local index runs the query again,
// while a change of tile scale only rebuilds the grid's rows.
#define LOCTEXT_NAMESPACE "STeskuLocalLibrary"

namespace Tesku::Private::LocalLibraryView
{
	// How many rendered thumbnails the pool keeps at once, shared by the whole grid.
	constexpr int32 ThumbnailPoolSize = 128;
	// The time the pool may spend on rendering thumbnails in one frame: 5 ms.
	constexpr double ThumbnailFrameSeconds = 0.005;
	constexpr int32 RealTimeThumbnailsPerFrame = 3;
	// The thumbnail side in Slate units at tile scale 1.
	constexpr float BaseThumbnailSide = 116.0f;
}

// The order matters: the layout assigns SearchBox, ChipBox and TileView, and only then can a query
// result be shown in them. SharedThis needs the view to be owned by a shared pointer already,
// which SNew sees to before it calls Construct.
void STeskuLocalLibrary::Construct(const FArguments& InArgs)
{
	using namespace Tesku::Private::LocalLibraryView;
	ThumbnailPool = MakeShared<FAssetThumbnailPool>(ThumbnailPoolSize, ThumbnailFrameSeconds, RealTimeThumbnailsPerFrame);

	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SAssignNew(SearchBox, SSearchBox)
					.HintText_Lambda([this]() { return HintText(); })
					.OnTextChanged_Lambda([this](const FText& Text) { OnSearchTextChanged(Text); })
					.OnTextCommitted_Lambda([this](const FText& Text, ETextCommit::Type CommitType) { OnSearchTextCommitted(Text, CommitType); }), TEXT("Local.Search"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.ToolTipText(LOCTEXT("SemanticTip", "Search by meaning in Tesku's index (needs a connection; spends nothing), then keep what is in this project. Press Enter to search."))
					.IsChecked_Lambda([this]() { return bSemantic ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
					.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { SetSemantic(State); })
					[
						SNew(STextBlock).Text(LOCTEXT("Semantic", "By meaning"))
					], TEXT("Local.Semantic"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SComboButton)
					.ButtonContent()[SNew(STextBlock).Text_Lambda([this]() { return SortLabel(); })]
					.OnGetMenuContent_Lambda([this]() { return MakeSortMenu(); }), TEXT("Local.Sort"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuLibraryWidgets::MakeScaleSlider(TEXT("Local.TileSize"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))
		[
			SAssignNew(ChipBox, SVerticalBox)
		]
		+ SVerticalBox::Slot().FillHeight(1.0f)
		[
			SNew(SOverlay)
			+ SOverlay::Slot()
			[
				SNew(SBox).Clipping(EWidgetClipping::ClipToBounds)
				[
					SAssignNew(TileView, STileView<TSharedPtr<FTeskuLocalTile>>)
					.ListItemsSource(&Tiles)
					.OnGenerateTile(this, &STeskuLocalLibrary::MakeTile)
					.OnMouseButtonDoubleClick(this, &STeskuLocalLibrary::OnTileDoubleClicked)
					.OnContextMenuOpening(this, &STeskuLocalLibrary::MakeAssetMenu)
					.SelectionMode(ESelectionMode::Multi)
					.ItemWidth_Lambda([]() { return TileWidth(); })
					.ItemHeight_Lambda([]() { return TileHeight(); })
				]
			]
			+ SOverlay::Slot().HAlign(HAlign_Center).VAlign(VAlign_Center).Padding(16.0f)
			[
				SNew(STextBlock)
				.Text(this, &STeskuLocalLibrary::EmptyText)
				.Visibility(this, &STeskuLocalLibrary::EmptyVisibility)
				.AutoWrapText(true)
				.Justification(ETextJustify::Center)
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock)
				.Text(this, &STeskuLocalLibrary::CountText)
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.AutoWrapText(true)
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(LOCTEXT("Update", "Update search data"))
					.ToolTipText(LOCTEXT("UpdateTip", "Add the search data to assets imported by an older version, from their stored Tesku record (reindex_tesku_assets). Nothing is downloaded."))
					.Visibility_Lambda([this]() { return StaleCount > 0 ? EVisibility::Visible : EVisibility::Collapsed; })
					.OnClicked_Lambda([this]() { return UpdateSearchData(); }), TEXT("Local.UpdateSearchData"))
			]
		]
	];

	// AddSP holds the view weakly, so the index's delegate does not keep a closed view alive.
	LibraryChangedHandle = FTeskuLocalLibrary::Get().OnChanged.AddSP(SharedThis(this), &STeskuLocalLibrary::RunQuery);
	// The subscription reports later changes only, so the first fill is asked for here.
	RunQuery();
	// The lambda sits in a delegate that outlives the view; a shared pointer in it would keep the
	// view from ever being destroyed.
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	TileScaleHandle = TeskuLibraryWidgets::OnTileScaleChanged().AddLambda([Weak]()
	{
		// Every tile is made again, so each takes the new thumbnail side.
		const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin();
		if (View.IsValid() && View->TileView.IsValid()) { View->TileView->RebuildList(); }
	});
}

// The handles are invalid when Construct never ran, and then neither delegate is touched. The
// scale handler is a plain lambda with no object bound to it, so it would stay in the delegate if
// it were not removed here.
STeskuLocalLibrary::~STeskuLocalLibrary()
{
	if (TileScaleHandle.IsValid()) { TeskuLibraryWidgets::OnTileScaleChanged().Remove(TileScaleHandle); }
	if (LibraryChangedHandle.IsValid()) { FTeskuLocalLibrary::Get().OnChanged.Remove(LibraryChangedHandle); }
}

// The mode, the meaning result and the query text are set before the box, because setting its text
// can fire OnTextChanged, and that handler should meet the new state. RunQuery is called outright,
// so the filter also applies when there is no box or its text was the same already.
void STeskuLocalLibrary::SetSearchText(const FString& Text)
{
	bSemantic = false;
	SemanticIds.Reset();
	SemanticOrder.Reset();
	Query.Text = Text;
	if (SearchBox.IsValid()) { SearchBox->SetText(FText::FromString(Text)); }
	RunQuery();
}

FReply STeskuLocalLibrary::OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	// The scale helper sees the wheel first; what it does not use goes on to the base class.
	if (TeskuLibraryWidgets::HandleScaleWheel(MouseEvent)) { return FReply::Handled(); }
	return SCompoundWidget::OnMouseWheel(MyGeometry, MouseEvent);
}

float STeskuLocalLibrary::ThumbnailSide()
{
	// Rounds to the nearest whole unit: at scale 1.3, 116 gives 150.8 and so 151.
	return FMath::FloorToFloat(Tesku::Private::LocalLibraryView::BaseThumbnailSide * TeskuLibraryWidgets::GetTileScale() + 0.5f);
}

float STeskuLocalLibrary::TileWidth()
{
	// The margin is fixed and does not grow with the scale: at scale 1 a tile is 132 wide.
	return ThumbnailSide() + 16.0f;
}

float STeskuLocalLibrary::TileHeight()
{
	// The 68 units beyond the thumbnail do not scale either, so at scale 1 a tile is 184 high.
	return ThumbnailSide() + 68.0f;
}

void STeskuLocalLibrary::ApplyResult(const FTeskuLocalResult& Result)
{
	// Tiles are new objects after every refresh; the selection follows the object path, in any case.
	TSet<FString> SelectedPaths;
	// The paths have to be read before Tiles is refilled and the selection cleared, as only the
	// old tiles know what was selected.
	if (TileView.IsValid())
	{
		for (const TSharedPtr<FTeskuLocalTile>& Tile : TileView->GetSelectedItems())
		{
			if (Tile.IsValid()) { SelectedPaths.Add(Tile->Asset.ObjectPath()); }
		}
	}
	Tiles.Reset(Result.Assets.Num());
	for (const FTeskuLocalAsset& Asset : Result.Assets) { Tiles.Add(MakeShared<FTeskuLocalTile>(FTeskuLocalTile{Asset})); }
	Facets = Result.Facets;
	MatchedCount = Result.Total;
	TotalCount = Result.Scanned;
	// RebuildChips takes no arguments, so the new facets and counts are stored in the members
	// before it.
	RebuildChips();
	// The members are up to date by now, so the count line is right even without a grid.
	if (!TileView.IsValid()) { return; }
	TileView->RequestListRefresh();
	// The old tiles leave the selection with the items they belonged to.
	TileView->ClearSelection();
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Tiles)
	{
		// A path that is not in the new result simply drops out of the selection. Direct marks the
		// change as made by code, not by mouse or keyboard.
		if (SelectedPaths.Contains(Tile->Asset.ObjectPath())) { TileView->SetItemSelection(Tile, true, ESelectInfo::Direct); }
	}
}

FText STeskuLocalLibrary::CountText() const
{
	// A status text takes the place of the counts for as long as it is set.
	if (!StatusText.IsEmpty()) { return FText::FromString(StatusText); }
	const FText Counts = FText::Format(LOCTEXT("Count", "{0} of {1} Tesku assets in this project"), MatchedCount, TotalCount);
	if (StaleCount <= 0) { return Counts; }
	// With 12 matches among 40 assets, 3 of them stale, the line starts "12 of 40 Tesku assets in
	// this project. 3 imported by an older version".
	return FText::Format(LOCTEXT("CountStale", "{0}. {1} imported by an older version match by name only."), Counts, StaleCount);
}

FText STeskuLocalLibrary::EmptyText() const
{
	// Comes first, since in an empty project neither other words nor fewer chips would bring up a
	// tile.
	if (TotalCount == 0) { return LOCTEXT("EmptyProject", "No Tesku assets in this project yet. Switch to Tesku library to import some."); }
	// An unset SemanticIds means no meaning result yet. One that is set but empty is a finished
	// search without matches and falls through to the last message.
	if (bSemantic && !SemanticIds.IsSet())
	{
		return bSemanticBusy ? LOCTEXT("EmptySearching", "Searching...") : LOCTEXT("EmptyMeaning", "Describe what you need and press Enter.");
	}
	return LOCTEXT("EmptyMatch", "Nothing here matches. Clear a chip or change the words.");
}

EVisibility STeskuLocalLibrary::EmptyVisibility() const
{
	// The message lies over the grid, so it lets the mouse through, and a right click still
	// reaches the tile view.
	return Tiles.IsEmpty() ? EVisibility::HitTestInvisible : EVisibility::Collapsed;
}

FText STeskuLocalLibrary::HintText() const
{
	return bSemantic ? LOCTEXT("HintMeaning", "Describe it: something to sit on, a light for a desk...")
		: LOCTEXT("Hint", "Search imported assets: name, material, condition, style...");
}

#undef LOCTEXT_NAMESPACE
