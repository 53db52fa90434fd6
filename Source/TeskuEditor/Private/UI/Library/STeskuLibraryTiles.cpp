// The Library tab's tiles: what a tile says about its asset (badge, tooltip, looks, star, the
// in-project mark, the update and details buttons) and the menu of the selected tiles.
#include "UI/Library/STeskuLibrary.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "IContentBrowserSingleton.h"
#include "Modules/ModuleManager.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "UObject/SoftObjectPath.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

// Turns one library tile into what the user sees and can do with it: badge, tooltip, picture with
// its overlays, name row, and the menu of the selection. MakeTileRow reads most of the tile's
// state once, as the row is built, so a changed tile needs a new row; only the star's hover and
// the update button's enabled state are asked again later. It also feeds the refresh timer,
// through DeepestShown and PendingThumbnailIds. Clicks go back to the tab through weak pointers,
// and the tab sends the command or starts the drag.
#define LOCTEXT_NAMESPACE "STeskuLibrary"

namespace Tesku::Private::LibraryTiles
{
	// Before the Tesku style set is created the brush falls back to the editor's empty one, so a
	// tile can still be built, only without its chips and icons.
	const FSlateBrush* TeskuBrush(const TCHAR* Name)
	{
		return FTeskuStyle::IsCreated() ? FTeskuStyle::Get().GetBrush(Name) : FAppStyle::GetBrush(TEXT("NoBorder"));
	}

	// Falls back like TeskuBrush; without the style set the text or icon takes the foreground
	// colour of the widget around it.
	FSlateColor TeskuColour(FName Name)
	{
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(Name)) : FSlateColor::UseForeground();
	}

	FSlateIcon AppIcon(const TCHAR* Name)
	{
		return FSlateIcon(FAppStyle::GetAppStyleSetName(), Name);
	}

	/** The asset of an object path, when the registry still knows it (assets in memory count). */
	FAssetData ResolveLocal(const FString& Path)
	{
		// An empty path gives an invalid FAssetData, which FillTileMenu reads as not in this
		// project.
		if (Path.IsEmpty()) { return FAssetData(); }
		return IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Path), false);
	}

	/** The row a tile was generated into, once it exists: the star asks it whether the pointer is over it. */
	using FRowHolder = TWeakPtr<SWidget>;
}

// The first test that holds wins, so a find result shows its verdict even when it is a material or
// minted, and a tile both minted and pending reads Sim-ready. Case is ignored, and a verdict that
// is empty or unknown counts as Weak. TileBadgeColour tests in the same order: change both
// together, or the word and its colour drift apart.
FText STeskuLibrary::TileBadgeText(const FTeskuLibraryTile& Tile)
{
	if (Tile.bFindResult)
	{
		if (Tile.Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase)) { return LOCTEXT("FindBadgeMatch", "Match"); }
		if (Tile.Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase)) { return LOCTEXT("FindBadgePossible", "Possible"); }
		return LOCTEXT("FindBadgeWeak", "Weak");
	}
	if (Tile.bMaterial) { return LOCTEXT("MaterialBadge", "Material"); }
	if (Tile.bMinted) { return LOCTEXT("Minted", "Sim-ready"); }
	if (Tile.bPending) { return LOCTEXT("Minting", "Minting..."); }
	return LOCTEXT("Basic", "Basic");
}

FName STeskuLibrary::TileBadgeColour(const FTeskuLibraryTile& Tile)
{
	if (Tile.bFindResult)
	{
		if (Tile.Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase)) { return TEXT("Tesku.Colors.Ok"); }
		if (Tile.Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase)) { return TEXT("Tesku.Colors.Accent"); }
		return TEXT("Tesku.Colors.InkSecondary");
	}
	// Material and Sim-ready share the accent colour; only the word tells them apart.
	if (Tile.bMaterial || Tile.bMinted) { return TEXT("Tesku.Colors.Accent"); }
	if (Tile.bPending) { return TEXT("Tesku.Colors.Warn"); }
	return TEXT("Tesku.Colors.InkSecondary");
}

// Joins up to four parts: the name, what the asset is, whether it is in this project, and its
// looks or download state. A pending tile has no wording of its own in the second part and reads
// as not minted yet.
FString STeskuLibrary::TileToolTip(const FTeskuLibraryTile& Tile)
{
	FString Tip = Tile.Name;
	if (Tile.bFindResult)
	{
		Tip += Tile.Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase) ? TEXT("\nA match: the words and the image agree on it.")
			: Tile.Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase) ? TEXT("\nA possible match.")
			: TEXT("\nA weak result.");
		// Below 0 means that search did not return the asset at all.
		if (Tile.TextScore >= 0.0) { Tip += FString::Printf(TEXT(" Words %.2f."), Tile.TextScore); }
		// A score of 0 is a real answer and is printed. With the verdict "possible", TextScore
		// 0.82 and ImageScore -1, the line reads "A possible match. Words 0.82." and leaves the
		// image out.
		if (Tile.ImageScore >= 0.0) { Tip += FString::Printf(TEXT(" Image %.2f."), Tile.ImageScore); }
	}
	else if (Tile.bMaterial) { Tip += TEXT("\nA material: maps with no mesh. Import makes a material; nothing is placed in the level."); }
	else if (Tile.bMinted) { Tip += TEXT("\nMinted: physics, dimensions and metadata included."); }
	else { Tip += TEXT("\nNot minted yet: imports without physics or real-world scale."); }

	if (Tile.LocalPath.IsEmpty())
	{
		// Materials and pending tiles are not told to drag. MakeTileRow passes the same condition,
		// negated, to the not-in-project badge, so the two must stay in step.
		Tip += Tile.bMaterial || Tile.bPending ? TEXT("\nNot in this project yet: double-click or Import to download it.")
			: TEXT("\nNot in this project yet: drag it into the level (it downloads behind a placeholder), or double-click to bring it in in front of you.");
	}
	else
	{
		Tip += TEXT("\nIn this project: ") + Tile.LocalPath + TEXT("\nDrag it into the level or the Content Browser.");
	}

	// The look names come from the merge in BuildBrowseTiles: they are the tiles folded into this
	// one. They take the place of the downloaded note, so the two lines do not appear together.
	if (Tile.LookNames.Num() > 0) { Tip += TEXT("\nAlso imported as looks of this mesh: ") + FString::Join(Tile.LookNames, TEXT(", ")); }
	else if (Tile.bDownloaded) { Tip += TEXT("\nAlready downloaded."); }
	return Tip;
}

float STeskuLibrary::TileSide()
{
	// Adding 0.5 before the floor rounds to the nearest whole unit: a scale of 1.33 gives 159.6,
	// then 160.1, then 160.
	return FMath::FloorToFloat(120.0f * TeskuLibraryWidgets::GetTileScale() + 0.5f);
}

// Asks about jobs under the library service's busy key. The update button and the menu's import
// entry use it to stay disabled while such a job runs.
bool STeskuLibrary::IsLibraryIdle() const
{
	return !FTeskuJobManager::Get().IsBusy(FTeskuLibraryService::BusyKey());
}

// ViewIndex counts from 0, so one is added to make DeepestShown a number of tiles: index 41 means
// 42 shown. It only grows here, and TickListing passes it on to the service to decide how far
// ahead to list.
TSharedRef<ITableRow> STeskuLibrary::MakeTileRow(TSharedPtr<FTeskuLibraryTile> Tile, const TSharedRef<STableViewBase>& Owner)
{
	using namespace Tesku::Private::LibraryTiles;
	// The tile's bookkeeping: how deep the user has scrolled, and which pictures are missing.
	DeepestShown = FMath::Max(DeepestShown, Tile->ViewIndex + 1);
	// OnRefreshTimer empties this list in batches and notes each id it sends in
	// RequestedThumbnailIds. Without that second check, a picture that never arrived would be
	// asked for again each time its row is built.
	if (Tile->ThumbnailPath.IsEmpty() && !RequestedThumbnailIds.Contains(Tile->Id)) { PendingThumbnailIds.Add(Tile->Id); }

	const float Side = TileSide();
	const FString Id = Tile->Id;
	const bool bFavourite = Tile->bFavourite;
	// Decides both the in-project mark and the not-in-project badge, so a tile shows one or the
	// other.
	const bool bLocal = !Tile->LocalPath.IsEmpty();
	// The star's attribute owns the holder; the holder only points at the row.
	const TSharedRef<FRowHolder> Holder = MakeShared<FRowHolder>();
	// The tab holds its rows, and the rows hold these lambdas. A strong pointer here would close
	// that circle and keep the tab alive after it is closed.
	const TWeakPtr<STeskuLibrary> Weak = SharedThis(this);

	const TSharedRef<SWidget> Star = TeskuUi::Tag(SNew(SButton)
		.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("NoBorder")))
		.ContentPadding(FMargin(0.0f))
		.ToolTipText(bFavourite ? LOCTEXT("UnstarTip", "Starred: click to take it out of Favourites")
			: LOCTEXT("StarTip", "Star it: it shows under Favourites in the picker above (set_favourite; kept on this computer)"))
		.Visibility_Lambda([bFavourite, Holder]()
		{
			// An unstarred tile shows its star only under the pointer. The flag is a copy taken
			// when the row was built.
			if (bFavourite) { return EVisibility::Visible; }
			// The star is built before its row, so the holder starts empty and is filled at the
			// end of MakeTileRow. Until then, or once the row is gone, the star stays hidden.
			const TSharedPtr<SWidget> Row = Holder->Pin();
			// Hidden keeps its place, so the mark beside it does not move.
			return Row.IsValid() && Row->IsHovered() ? EVisibility::Visible : EVisibility::Hidden;
		})
		.OnClicked_Lambda([Weak, Tile]()
		{
			if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->ToggleFavourite(Tile); }
			return FReply::Handled();
		})
		[
			SNew(SBorder).BorderImage(TeskuBrush(TEXT("Tesku.Chip"))).Padding(FMargin(3.0f, 2.0f, 3.0f, 2.0f))
			[
				SNew(SImage)
				.Image(TeskuBrush(bFavourite ? TEXT("Tesku.Icon.star_on") : TEXT("Tesku.Icon.star")))
				.ColorAndOpacity(bFavourite ? TeskuColour(TEXT("Tesku.Colors.Warn")) : FSlateColor::UseForeground())
			]
		], TEXT("Library.Star.") + Id);

	// Collapsed takes up no room, so on a tile that is not in the project the star moves into the
	// corner.
	const TSharedRef<SWidget> InProject = TeskuUi::Tag(SNew(SBorder)
		.BorderImage(TeskuBrush(TEXT("Tesku.Chip")))
		.Padding(FMargin(3.0f, 2.0f, 3.0f, 2.0f))
		.ToolTipText(LOCTEXT("ImportedTip", "Imported into this project"))
		.Visibility(bLocal ? EVisibility::HitTestInvisible : EVisibility::Collapsed)
		[
			SNew(SImage).Image(TeskuBrush(TEXT("Tesku.Icon.create_check"))).ColorAndOpacity(TeskuColour(TEXT("Tesku.Colors.Ok")))
		], TEXT("Library.Imported.") + Id);

	// Later slots draw over earlier ones: the picture lies at the bottom and the transfer overlay
	// covers everything. The looks count adds one for the tile itself, since LookNames holds only
	// the others: two names read "3 looks".
	const TSharedRef<SWidget> Picture = SNew(SBox).WidthOverride(Side).HeightOverride(Side)
		[
			SNew(SOverlay)
			+ SOverlay::Slot()
			[
				SNew(STeskuThumbnail).AssetId(Id).Category(Tile->Category).Size(Side).RetryId(TEXT("Library.RetryThumbnail.") + Id)
			]
			+ SOverlay::Slot().HAlign(HAlign_Left).VAlign(VAlign_Top).Padding(3.0f)
			[
				SNew(SBorder).BorderImage(TeskuBrush(TEXT("Tesku.Chip"))).Padding(FMargin(6.0f, 1.0f, 6.0f, 1.0f))
				[
					SNew(STextBlock).Text(TileBadgeText(*Tile)).ColorAndOpacity(TeskuColour(TileBadgeColour(*Tile))).Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				]
			]
			+ SOverlay::Slot().HAlign(HAlign_Right).VAlign(VAlign_Bottom).Padding(3.0f)
			[
				SNew(SBorder)
				.BorderImage(TeskuBrush(TEXT("Tesku.Chip")))
				.Padding(FMargin(5.0f, 1.0f, 5.0f, 1.0f))
				.Visibility(Tile->LookNames.Num() > 0 ? EVisibility::HitTestInvisible : EVisibility::Collapsed)
				[
					SNew(STextBlock).Text(FText::Format(LOCTEXT("TileLooks", "{0} looks"), FText::AsNumber(Tile->LookNames.Num() + 1))).Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				]
			]
			+ SOverlay::Slot().HAlign(HAlign_Right).VAlign(VAlign_Top).Padding(3.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 2.0f, 0.0f))[Star]
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[InProject]
			]
			+ SOverlay::Slot().HAlign(HAlign_Left).VAlign(VAlign_Bottom).Padding(3.0f)
			[
				bLocal ? SNullWidget::NullWidget : TeskuLibraryWidgets::MakeNotInProjectBadge(Id, !Tile->bMaterial && !Tile->bPending)
			]
			+ SOverlay::Slot()
			[
				TeskuLibraryWidgets::MakeTransferOverlay(Id)
			]
		];

	// The name takes the width the buttons leave and wraps. The update button appears only when
	// FinishBrowseTiles has found a newer asset for this tile.
	const TSharedRef<SWidget> NameRow = SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock).Text(FText::FromString(Tile->Name)).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).AutoWrapText(true).Justification(ETextJustify::Center)
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f, 0.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
				.ContentPadding(FMargin(2.0f))
				.ToolTipText(LOCTEXT("UpdateTip", "Your library has a newer version of this asset. Click to bring it in over the one here: every actor using it shows the new version (update_assets)."))
				.Visibility(Tile->NewerAssetId.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible)
				.IsEnabled_Lambda([Weak]()
				{
					const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
					return Tab.IsValid() && Tab->IsLibraryIdle();
				})
				.OnClicked_Lambda([Weak, Id]()
				{
					// Passes the id of the version already here, not NewerAssetId.
					if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->RequestUpdate({Id}); }
					return FReply::Handled();
				})
				[
					SNew(SImage).Image(TeskuBrush(TEXT("Tesku.Icon.update"))).ColorAndOpacity(TeskuColour(TEXT("Tesku.Colors.Warn")))
				], TEXT("Library.Update.") + Id)
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(2.0f, 0.0f, 0.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
				.ContentPadding(FMargin(2.0f))
				.ToolTipText(LOCTEXT("InfoTip", "Details: size, materials, mass, project, and Import or Place (Space on the selected tile)"))
				.OnClicked_Lambda([Id]()
				{
					// Needs only the copied id, so it works without the tab.
					STeskuAssetCard::Open(Id);
					return FReply::Handled();
				})
				[
					SNew(SImage).Image(TeskuBrush(TEXT("Tesku.Icon.info"))).ColorAndOpacity(FSlateColor::UseSubduedForeground())
				], TEXT("Library.Info.") + Id)
		];

	const TSharedRef<STableRow<TSharedPtr<FTeskuLibraryTile>>> Row = SNew(STableRow<TSharedPtr<FTeskuLibraryTile>>, Owner)
		.Padding(FMargin(4.0f))
		.ToolTipText(FText::FromString(TileToolTip(*Tile)))
		.OnDragDetected_Lambda([Weak, Tile](const FGeometry& Geometry, const FPointerEvent& Event)
		{
			// The tab decides what a drag carries; with the tab gone the event is left unhandled.
			const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
			return Tab.IsValid() ? Tab->OnTileDragDetected(Geometry, Event, Tile) : FReply::Unhandled();
		})
		[
			SNew(SVerticalBox)
			// Centred, so the picture stays square in the wider item.
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center)[Picture]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))[NameRow]
		];
	*Holder = Row;
	TeskuUi::Tag(StaticCastSharedRef<SWidget>(Row), TEXT("Library.Tile.") + Id);
	return Row;
}

void STeskuLibrary::ToggleFavourite(TSharedPtr<FTeskuLibraryTile> Tile)
{
	if (!Tile.IsValid()) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("asset_id"), Tile->Id);
	// Sends the opposite of the tile's present state and leaves the tile itself alone: a starred
	// tile sends false, and its star changes only when a row is built from the new state.
	Params->SetBoolField(TEXT("favourite"), !Tile->bFavourite);
	RunCommand(TEXT("set_favourite"), Params);
}

TSharedPtr<SWidget> STeskuLibrary::MakeTileContextMenu()
{
	FMenuBuilder Menu(true, nullptr);
	// Returning null makes the tile view open no menu, rather than an empty one.
	if (!FillTileMenu(Menu)) { return nullptr; }
	return Menu.MakeWidget();
}

// Returns false before anything is written to the menu, so the caller can drop it. On true, the
// menu holds the asset section and the collection entries.
bool STeskuLibrary::FillTileMenu(FMenuBuilder& Menu)
{
	using namespace Tesku::Private::LibraryTiles;
	if (!TileView.IsValid()) { return false; }
	const TArray<TSharedPtr<FTeskuLibraryTile>> Selected = TileView->GetSelectedItems();
	TArray<FString> ToImport;
	TArray<FString> AllIds;
	TArray<FAssetData> InProject;
	for (const TSharedPtr<FTeskuLibraryTile>& Tile : Selected)
	{
		if (!Tile.IsValid()) { continue; }
		AllIds.Add(Tile->Id);
		// The registry is asked again because LocalPath dates from the last tile rebuild and the
		// asset may have been deleted or moved since. With four tiles selected and three
		// resolving, the menu offers to import 1 and to browse to the other three.
		const FAssetData Local = ResolveLocal(Tile->LocalPath);
		// A path that no longer resolves is offered for import again.
		if (Local.IsValid()) { InProject.Add(Local); }
		else { ToImport.Add(Tile->Id); }
	}
	if (AllIds.Num() == 0) { return false; }

	const TWeakPtr<STeskuLibrary> Weak = SharedThis(this);
	Menu.BeginSection(TEXT("Tesku"), LOCTEXT("MenuAsset", "Asset"));
	if (ToImport.Num() > 0)
	{
		Menu.AddMenuEntry(FText::Format(LOCTEXT("MenuImport", "Download and import {0}"), FText::AsNumber(ToImport.Num())),
			LOCTEXT("MenuImportTip", "Bring them into this project (import_assets)"), AppIcon(TEXT("Icons.Download")),
			FUIAction(FExecuteAction::CreateLambda([Weak, ToImport]()
				{
					// The ids were copied when the menu was built, so a later change of selection
					// does not alter what is imported.
					if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->RequestImport(ToImport); }
				}),
				FCanExecuteAction::CreateLambda([Weak]()
				{
					const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
					return Tab.IsValid() && Tab->IsLibraryIdle();
				})));
	}
	if (InProject.Num() > 0)
	{
		Menu.AddMenuEntry(LOCTEXT("MenuBrowse", "Browse to asset"), LOCTEXT("MenuBrowseTip", "Show it in the Content Browser"),
			AppIcon(TEXT("SystemWideCommands.FindInContentBrowser")), FUIAction(FExecuteAction::CreateLambda([InProject]()
			{
				// The two flags leave locked Content Browsers alone and bring the focus to the one
				// that shows the assets.
				FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().SyncBrowserToAssets(InProject, false, true);
			})));
	}
	// The search goes by picture, so it needs exactly one selected tile and a thumbnail already on
	// hand.
	if (Selected.Num() == 1 && Selected[0].IsValid() && !Selected[0]->ThumbnailPath.IsEmpty())
	{
		const FString Path = Selected[0]->ThumbnailPath;
		const FString Name = Selected[0]->Name;
		Menu.AddMenuEntry(LOCTEXT("MenuFindSimilar", "Find similar"),
			LOCTEXT("MenuFindSimilarTip", "Search your Tesku library for assets that look like this one (find_in_library, by its picture)"), AppIcon(TEXT("Icons.Search")),
			FUIAction(FExecuteAction::CreateLambda([Weak, Path, Name]()
			{
				if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->FindSimilar(Path, Name); }
			})));
	}
	Menu.EndSection();
	FTeskuCollectionSelection Selection;
	// Collections take the whole selection, whether or not the assets are in this project.
	Selection.AssetIds = AllIds;
	TeskuLibraryWidgets::AddCollectionMenuEntries(Menu, Selection);
	return true;
}

#undef LOCTEXT_NAMESPACE
