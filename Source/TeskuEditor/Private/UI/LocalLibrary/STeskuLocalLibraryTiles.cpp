// The local library view's tiles and what they do: the picture with its badges, the tooltip and
// the size-and-mass line, the right-click menu (place, browse, copy, looks, collections, search
// data), placing in front of the viewport and dragging the assets out.
#include "UI/LocalLibrary/STeskuLocalLibrary.h"

#include "AssetThumbnail.h"
#include "ContentBrowserModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "DragAndDrop/AssetDragDropOp.h"
#include "Engine/StaticMesh.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "HAL/PlatformApplicationMisc.h"
#include "IContentBrowserSingleton.h"
#include "Looks/TeskuLookOps.h"
#include "Modules/ModuleManager.h"
#include "Place/TeskuDropPlacement.h"
#include "Services/TeskuLibraryService.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

// Draws each asset as a tile and carries out what the user does with it. Double-click, drag and
// the right-click menu all work on the asset copies held by the tiles, taken from the clicked tile
// or the current selection. Placing and switching looks build JSON parameters and go through the
// view's RunCommand, while browsing, copying and dragging talk to the editor directly. The looks
// menu reads the mesh's own Tesku record, so its mark shows what the asset holds rather than what
// was last clicked.
#define LOCTEXT_NAMESPACE "STeskuLocalLibrary"

namespace Tesku::Private::LocalLibraryTiles
{
	// Falls back to the engine's own style while the Tesku style set does not exist, since Get
	// must not be relied on before IsCreated is true. AccentColour follows the same rule.
	const FSlateBrush* ChipBrush()
	{
		return FTeskuStyle::IsCreated() ? FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")) : FAppStyle::GetBrush(TEXT("NoBorder"));
	}

	FSlateColor AccentColour()
	{
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"))) : FSlateColor::UseForeground();
	}

	FSlateIcon AppIcon(const TCHAR* Name)
	{
		return FSlateIcon(FAppStyle::GetAppStyleSetName(), FName(Name));
	}

	// Skips null tiles, so the result can be shorter than the selection, or empty.
	TArray<FAssetData> AssetsOf(const STeskuLocalLibrary::FTileList& Tiles)
	{
		TArray<FAssetData> Assets;
		for (const TSharedPtr<FTeskuLocalTile>& Tile : Tiles)
		{
			if (Tile.IsValid()) { Assets.Add(Tile->Asset.AssetData); }
		}
		return Assets;
	}

	// Loads the asset if it is not in memory yet. OutMesh is written in every case: a mesh without
	// a record gives a null return but a valid OutMesh, while a path that does not load, or is no
	// static mesh, gives null for both.
	UTeskuAssetUserData* RecordAt(const FString& ObjectPath, UStaticMesh** OutMesh = nullptr)
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(FSoftObjectPath(ObjectPath).TryLoad());
		if (OutMesh) { *OutMesh = Mesh; }
		return Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	}
}

STeskuLocalLibrary::FTileList STeskuLocalLibrary::SelectedTiles() const
{
	// Gives an empty list while the tile view does not exist, so callers need to test only for
	// emptiness.
	return TileView.IsValid() ? TileView->GetSelectedItems() : FTileList();
}

// Adds a line only for data the asset has, so missing values leave no empty labels. Name, path and
// the usage hint always appear.
FString STeskuLocalLibrary::TileToolTip(const FTeskuLocalAsset& Asset)
{
	TArray<FString> Lines = {Asset.Name};
	if (!Asset.Category.IsEmpty()) { Lines.Add(FString::Printf(TEXT("Category: %s"), *TeskuLibraryWidgets::ChipValueLabel(Asset.Category).ToString())); }
	if (!Asset.Materials.IsEmpty()) { Lines.Add(FString::Printf(TEXT("Materials: %s"), *FString::Join(Asset.Materials, TEXT(", ")))); }
	if (!Asset.DimensionsCm.IsEmpty()) { Lines.Add(FString::Printf(TEXT("Size: %s cm"), *Asset.DimensionsCm)); }
	if (Asset.MassKg > 0.0f) { Lines.Add(FString::Printf(TEXT("Mass: %s kg"), *TeskuUi::Number(Asset.MassKg, 1, 1))); }
	if (!Asset.Placements.IsEmpty()) { Lines.Add(FString::Printf(TEXT("Found: %s"), *FString::Join(Asset.Placements, TEXT(", ")))); }
	if (!Asset.Conditions.IsEmpty()) { Lines.Add(FString::Printf(TEXT("Condition: %s"), *FString::Join(Asset.Conditions, TEXT(", ")))); }
	// Shows one more than the stored number, as the badge in MakeTile does: Looks 2 reads as 3. At
	// 0 the line is left out. The two sums have to stay the same, or tooltip and badge disagree.
	if (Asset.Looks > 0) { Lines.Add(FString::Printf(TEXT("Looks: %s"), *TeskuUi::Number(Asset.Looks + 1))); }
	Lines.Add(Asset.ObjectPath());
	Lines.Add(TEXT("Double-click to place in front of the viewport; drag into the level or Content Browser."));
	return FString::Join(Lines, TEXT("\n"));
}

// Zero or negative values count as unknown and give no text, so the line can hold both parts, one
// or none.
FText STeskuLocalLibrary::SizeAndMassText(const FTeskuLocalAsset& Asset)
{
	// The thresholds read the stored values, so 99.6 cm stays in centimetres.
	FString Size;
	if (Asset.SizeCm > 0.0f)
	{
		// From 100 cm up the value is shown in metres: 250 cm becomes 250 * 0.01 = 2.5 m, and
		// exactly 100 cm already counts as 1 m.
		Size = Asset.SizeCm >= 100.0f ? TeskuUi::Number(Asset.SizeCm * 0.01, 1, 1) + TEXT(" m") : TeskuUi::Number(Asset.SizeCm) + TEXT(" cm");
	}
	FString Mass;
	if (Asset.MassKg > 0.0f)
	{
		// Masses from 10 kg up use the plain number format and lighter ones the format with (1,
		// 1), the same one as for metres.
		Mass = (Asset.MassKg >= 10.0f ? TeskuUi::Number(Asset.MassKg) : TeskuUi::Number(Asset.MassKg, 1, 1)) + TEXT(" kg");
	}
	// The dot only stands between two parts, so a lone size or mass has no stray separator.
	const TCHAR* Between = !Size.IsEmpty() && !Mass.IsEmpty() ? TEXT(" \u00B7 ") : TEXT("");
	return FText::FromString(Size + Between + Mass);
}

// Builds the row for one tile from a copy of its asset. The texts and badges are fixed at that
// moment; a change in the data shows once a refresh has made new tiles.
TSharedRef<ITableRow> STeskuLocalLibrary::MakeTile(TSharedPtr<FTeskuLocalTile> Tile, const TSharedRef<STableViewBase>& OwnerTable)
{
	using namespace Tesku::Private::LocalLibraryTiles;
	// A null tile still gets a row, built from a default asset, because the list view needs a
	// widget back for each item.
	const FTeskuLocalAsset Asset = Tile.IsValid() ? Tile->Asset : FTeskuLocalAsset();
	// Prefers the picture of the default look, so the tile shows the mesh as it appears when
	// placed, and falls back to the asset's own id.
	const FString ThumbnailId = Asset.DefaultLookAssetId.IsEmpty() ? Asset.AssetId : Asset.DefaultLookAssetId;
	const float Side = ThumbnailSide();

	TSharedPtr<SWidget> Picture;
	// With no stored picture for that id the engine renders the asset itself, drawing from the
	// shared ThumbnailPool. Otherwise the Tesku thumbnail widget shows the picture. Both get the
	// same side length as the box around them, so tiles line up either way.
	if (FTeskuLibraryService::Get().ThumbnailPath(ThumbnailId).IsEmpty())
	{
		FAssetThumbnailConfig Config;
		Config.bAllowFadeIn = true;
		Picture = MakeShared<FAssetThumbnail>(Asset.AssetData, (uint32)Side, (uint32)Side, ThumbnailPool)->MakeThumbnailWidget(Config);
	}
	else
	{
		Picture = SNew(STeskuThumbnail).AssetId(ThumbnailId).Category(Asset.Category).Size(Side);
	}

	const bool bSimReady = Asset.SimReady.Equals(TEXT("sim_ready"), ESearchCase::IgnoreCase);
	const FSlateFontInfo Small = FAppStyle::GetFontStyle(TEXT("SmallFont"));
	// The drag handler lives in a row inside the view, so it holds the view weakly and reports the
	// drag as unhandled once the view is gone.
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	const TSharedRef<STableRow<TSharedPtr<FTeskuLocalTile>>> Row = SNew(STableRow<TSharedPtr<FTeskuLocalTile>>, OwnerTable)
		.Padding(FMargin(4.0f))
		.ToolTipText(FText::FromString(TileToolTip(Asset)))
		.OnDragDetected_Lambda([Weak, Tile](const FGeometry& Geometry, const FPointerEvent& MouseEvent)
		{
			const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin();
			return View.IsValid() ? View->OnTileDragDetected(Geometry, MouseEvent, Tile) : FReply::Unhandled();
		})
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center)
			[
				SNew(SBox).WidthOverride(Side).HeightOverride(Side)
				[
					SNew(SOverlay)
					+ SOverlay::Slot()[Picture.ToSharedRef()]
					+ SOverlay::Slot().HAlign(HAlign_Left).VAlign(VAlign_Top).Padding(3.0f)
					[
						SNew(SBorder)
						.BorderImage(ChipBrush())
						.Padding(FMargin(6.0f, 1.0f, 6.0f, 1.0f))
						.Visibility(bSimReady ? EVisibility::HitTestInvisible : EVisibility::Collapsed)
						[
							SNew(STextBlock).Text(LOCTEXT("SimReady", "Sim-ready")).Font(Small).ColorAndOpacity(AccentColour())
						]
					]
					+ SOverlay::Slot().HAlign(HAlign_Right).VAlign(VAlign_Bottom).Padding(3.0f)
					[
						SNew(SBorder)
						.BorderImage(ChipBrush())
						.Padding(FMargin(5.0f, 1.0f, 5.0f, 1.0f))
						.ToolTipText(LOCTEXT("LooksTip", "Looks on this mesh (switch them from the right-click menu)"))
						.Visibility(Asset.Looks > 0 ? EVisibility::HitTestInvisible : EVisibility::Collapsed)
						[
							SNew(STextBlock).Text(FText::Format(LOCTEXT("Looks", "{0} looks"), Asset.Looks + 1)).Font(Small)
						]
					]
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
			[
				SNew(SBox).HeightOverride(28.0f)
				[
					SNew(STextBlock).Text(FText::FromString(Asset.Name)).Font(Small).Justification(ETextJustify::Center).AutoWrapText(true)
				]
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Text(SizeAndMassText(Asset)).Font(Small).Justification(ETextJustify::Center).ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
		];
	return TeskuUi::Tag(Row, TEXT("Local.Tile.") + Asset.AssetData.AssetName.ToString());
}

// Drags the whole selection, so several assets can go out at once. Only when nothing is selected
// does it take the tile under the cursor, and with no asset at all it leaves the drag unhandled.
FReply STeskuLocalLibrary::OnTileDragDetected(const FGeometry& Geometry, const FPointerEvent& MouseEvent, TSharedPtr<FTeskuLocalTile> Tile)
{
	TArray<FAssetData> Assets = Tesku::Private::LocalLibraryTiles::AssetsOf(SelectedTiles());
	if (Assets.IsEmpty() && Tile.IsValid()) { Assets.Add(Tile->Asset.AssetData); }
	if (Assets.IsEmpty()) { return FReply::Unhandled(); }
	return FReply::Handled().BeginDragDrop(FAssetDragDropOp::New(MoveTemp(Assets)));
}

void STeskuLocalLibrary::OnTileDoubleClicked(TSharedPtr<FTeskuLocalTile> Tile)
{
	if (Tile.IsValid()) { PlaceInLevel(Tile->Asset); }
}

// Builds the menu for the tiles selected at this moment. With nothing selected it returns null, so
// there is no menu to show.
TSharedPtr<SWidget> STeskuLocalLibrary::MakeAssetMenu()
{
	using namespace Tesku::Private::LocalLibraryTiles;
	const FTileList Selected = SelectedTiles();
	if (Selected.IsEmpty()) { return nullptr; }
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	// Wraps a member function as a menu action. The selection is captured by value, and its shared
	// pointers keep those tiles alive, so the action still hits the tiles the menu was opened for
	// if a refresh replaces the tiles in between. The view itself is held weakly.
	const auto OnView = [Weak, Selected](void (STeskuLocalLibrary::*Action)(const FTileList&))
	{
		return FUIAction(FExecuteAction::CreateLambda([Weak, Selected, Action]()
		{
			if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { (View.Get()->*Action)(Selected); }
		}));
	};

	FMenuBuilder Menu(true, nullptr);
	Menu.BeginSection(TEXT("Tesku"), LOCTEXT("MenuAsset", "Asset"));
	Menu.AddMenuEntry(LOCTEXT("Place", "Place in level"), LOCTEXT("PlaceTip", "In front of the viewport, on what is below"), AppIcon(TEXT("Icons.PlusCircle")),
		OnView(&STeskuLocalLibrary::PlaceSelected));
	Menu.AddMenuEntry(LOCTEXT("Browse", "Browse to asset"), LOCTEXT("BrowseTip", "Show it in the Content Browser"),
		AppIcon(TEXT("SystemWideCommands.FindInContentBrowser")), OnView(&STeskuLocalLibrary::BrowseToSelected));
	Menu.AddMenuEntry(LOCTEXT("CopyPath", "Copy reference"), LOCTEXT("CopyPathTip", "The asset's object path"), AppIcon(TEXT("GenericCommands.Copy")),
		OnView(&STeskuLocalLibrary::CopyReferences));
	Menu.EndSection();

	// Switching looks works on a single mesh, so the section needs exactly one selected tile, and
	// one that has extra looks.
	if (Selected.Num() == 1 && Selected[0].IsValid() && Selected[0]->Asset.Looks > 0)
	{
		// Copies the path out of the tile because the submenu is only filled when it is opened,
		// after this function has returned.
		const FString ObjectPath = Selected[0]->Asset.ObjectPath();
		Menu.BeginSection(TEXT("TeskuLooks"), LOCTEXT("MenuLooks", "Looks"));
		Menu.AddSubMenu(LOCTEXT("SwitchLook", "Switch look"),
			LOCTEXT("SwitchLookTip", "The look this asset shows by default (actors with their own look keep it)"),
			FNewMenuDelegate::CreateLambda([Weak, ObjectPath](FMenuBuilder& Looks)
			{
				if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { View->MakeLooksMenu(ObjectPath, Looks); }
			}));
		Menu.EndSection();
	}

	FTeskuCollectionSelection Collection;
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Selected)
	{
		if (!Tile.IsValid()) { continue; }
		// Each tile goes into one list at most, and the library id wins. A tile with both ids adds
		// only its LibraryAssetId, one with just an AssetId adds that, and one with neither is
		// left out.
		if (!Tile->Asset.LibraryAssetId.IsEmpty()) { Collection.LibraryAssetIds.Add(Tile->Asset.LibraryAssetId); }
		else if (!Tile->Asset.AssetId.IsEmpty()) { Collection.AssetIds.Add(Tile->Asset.AssetId); }
	}
	TeskuLibraryWidgets::AddCollectionMenuEntries(Menu, Collection);

	Menu.BeginSection(TEXT("TeskuData"), LOCTEXT("MenuData", "Tesku data"));
	Menu.AddMenuEntry(LOCTEXT("Reindex", "Update search data"), LOCTEXT("ReindexTip", "Rewrite this asset's search data from its stored Tesku record"),
		AppIcon(TEXT("Icons.Refresh")), OnView(&STeskuLocalLibrary::ReindexSelected));
	Menu.EndSection();
	return Menu.MakeWidget();
}

void STeskuLocalLibrary::PlaceSelected(const FTileList& Selected)
{
	// One at a time, each with its own trace, so a later one can land on an earlier one.
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Selected)
	{
		if (Tile.IsValid()) { PlaceInLevel(Tile->Asset); }
	}
}

// Spawns the mesh through a command, selects it and returns whether that worked. A failure is also
// shown to the user as a notification, so callers can ignore the return value, as
// OnTileDoubleClicked and PlaceSelected do.
bool STeskuLocalLibrary::PlaceInLevel(const FTeskuLocalAsset& Asset)
{
	const TOptional<FTransform> InFront = TeskuPlace::TraceInFrontOfCamera();
	// Unreal works in centimetres and the command is given metres, hence the factor: a hit at
	// (250, 0, 100) is sent as (2.5, 0, 1). When the trace gives no transform the world origin is
	// used.
	const FVector Metres = (InFront.IsSet() ? InFront->GetTranslation() : FVector::ZeroVector) * 0.01;
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("asset_path"), Asset.ObjectPath());
	Params->SetStringField(TEXT("name"), Asset.Name);
	Params->SetArrayField(TEXT("location"), {MakeShared<FJsonValueNumber>(Metres.X), MakeShared<FJsonValueNumber>(Metres.Y), MakeShared<FJsonValueNumber>(Metres.Z)});
	Params->SetBoolField(TEXT("select"), true);
	FString Error;
	if (RunCommand(TEXT("spawn_static_mesh"), Params, &Error)) { return true; }
	TeskuUi::Notify(FText::FromString(Error), ETeskuNotifyKind::Failure);
	return false;
}

void STeskuLocalLibrary::BrowseToSelected(const FTileList& Selected)
{
	const TArray<FAssetData> Assets = Tesku::Private::LocalLibraryTiles::AssetsOf(Selected);
	// The two flags leave locked Content Browsers as they are and bring the browser that was
	// synced into focus.
	FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().SyncBrowserToAssets(Assets, false, true);
}

void STeskuLocalLibrary::CopyReferences(const FTileList& Selected)
{
	TArray<FString> Paths;
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Selected)
	{
		if (Tile.IsValid()) { Paths.Add(Tile->Asset.ObjectPath()); }
	}
	// One path per line with Windows line ends and none after the last, so a single asset copies
	// as a bare path.
	FPlatformApplicationMisc::ClipboardCopy(*FString::Join(Paths, TEXT("\r\n")));
}

// Fills the submenu with one radio entry for each look name of the mesh. RecordAt is called only
// for its mesh here; the record is read afresh by each entry's check.
void STeskuLocalLibrary::MakeLooksMenu(const FString& ObjectPath, FMenuBuilder& Menu)
{
	UStaticMesh* Mesh = nullptr;
	Tesku::Private::LocalLibraryTiles::RecordAt(ObjectPath, &Mesh);
	const TWeakPtr<STeskuLocalLibrary> Weak = SharedThis(this);
	for (const FString& Look : FTeskuLookOps::Names(Mesh))
	{
		// The entries capture the object path instead of a mesh or record pointer. A raw pointer
		// in a menu lambda would not keep the object from being garbage collected, whereas the
		// path is looked up again at each use.
		Menu.AddMenuEntry(FText::FromString(Look), FText::GetEmpty(), FSlateIcon(),
			FUIAction(FExecuteAction::CreateLambda([Weak, ObjectPath, Look]() { if (const TSharedPtr<STeskuLocalLibrary> View = Weak.Pin()) { View->SetLook(ObjectPath, Look); } }),
				FCanExecuteAction(),
				// The mark follows the record, so a refused switch leaves it where it was.
				FIsActionChecked::CreateLambda([ObjectPath, Look]() { return IsLookActive(Tesku::Private::LocalLibraryTiles::RecordAt(ObjectPath), Look); })),
			NAME_None, EUserInterfaceActionType::RadioButton);
	}
}

// Sends the switch as a command and stores nothing in the view. The menu mark changes only when
// the record itself does.
void STeskuLocalLibrary::SetLook(const FString& ObjectPath, const FString& Look)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("asset_path"), ObjectPath);
	Params->SetStringField(TEXT("look"), Look);
	RunCommand(TEXT("set_look"), Params);
}

// A missing record or an empty ActiveLook counts as "Original". So with no record "original" is
// active, as case is ignored, and with ActiveLook set to "Rusty" it is not.
bool STeskuLocalLibrary::IsLookActive(const UTeskuAssetUserData* Record, const FString& Look)
{
	const FString Current = Record && !Record->ActiveLook.IsEmpty() ? Record->ActiveLook : FString(TEXT("Original"));
	return Look.Equals(Current, ESearchCase::IgnoreCase);
}

#undef LOCTEXT_NAMESPACE
