// The Library tab's tiles: what each says about its asset (badge, tooltip, looks, marks), their
// sizes at the tile scale, the star, update and details buttons, the selection's menu and Update all.
#include "LibraryTabTest.h"

#include "EditorAssetSubsystem.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "UI/Kit/STeskuThumbnail.h"

namespace
{
	// Helpers that turn a tile or a menu into one line of text, so a single comparison checks what
	// is shown and in which order. They read live widgets and entries, so a call made after a
	// state change gives the new answer.
	class FLibraryTilesTest : public FLibraryTabTest
	{
	protected:
		/** The texts of the tile's row, depth first, joined by "|". */
		std::string TextsOf(const TCHAR* Id) const
		{
			// Only widgets whose type is exactly STextBlock count; a subclass with another type
			// name is passed over.
			FString Out;
			FSlateTesting::ForEachWidget(Control(FString(TEXT("Library.Tile.")) + Id).ToSharedRef(), [&Out](const TSharedRef<SWidget>& Widget)
			{
				if (Widget->GetTypeAsString() != TEXT("STextBlock") || !Widget->GetVisibility().IsVisible()) { return; }
				// A text block can be visible itself while a container around it is collapsed, so
				// every parent up to the root is checked. The walk does not stop at the tile: if
				// something above the tile is hidden, the result has no texts.
				for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
				{
					if (!At->GetVisibility().IsVisible()) { return; }
				}
				Out += (Out.IsEmpty() ? TEXT("") : TEXT("|")) + StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString();
			});
			return Utf8(Out);
		}

		/** The menu's entries: label, then " (off)" when it cannot run; sections as "# heading". */
		static std::string EntriesOf(const FMenuBuilder& Menu)
		{
			FString Out;
			for (const FMenuBuilder::FEntry& Entry : Menu.GetEntries())
			{
				// Separators carry no label, so they are left out and expected strings need not
				// account for them.
				if (Entry.Kind == FMenuBuilder::FEntry::EKind::Separator) { continue; }
				FString Line = Entry.Kind == FMenuBuilder::FEntry::EKind::Heading ? TEXT("# ") + Entry.Label.Get().ToString() : Entry.Label.Get().ToString();
				// CanExecute is asked on every call and not stored, so the same menu can be read
				// again after a job starts or ends and show a different "(off)" state.
				if (Entry.Kind == FMenuBuilder::FEntry::EKind::Action && !Entry.Action.CanExecute()) { Line += TEXT(" (off)"); }
				Out += (Out.IsEmpty() ? TEXT("") : TEXT(" | ")) + Line;
			}
			return Utf8(Out);
		}

		// Finds the first action with this label and skips headings, so a section title can't be
		// taken for a command. It returns null when there is none, which the tests use to show
		// that an entry is absent. The pointer leads into the menu's own entries and is good only
		// while the menu lives.
		static const FMenuBuilder::FEntry* EntryOf(const FMenuBuilder& Menu, const TCHAR* Label)
		{
			for (const FMenuBuilder::FEntry& Entry : Menu.GetEntries())
			{
				if (Entry.Kind == FMenuBuilder::FEntry::EKind::Action && Entry.Label.Get().ToString() == Label) { return &Entry; }
			}
			return nullptr;
		}

		// Ends a job that a test started to make the library look busy. Cancelling is not enough
		// by itself: the job counts as over once bFinalized is set, so this pumps until then, for
		// up to 30 seconds. The ASSERT leaves only this helper, so after a timeout the calling
		// test still runs on.
		void ReleaseKey(const TSharedRef<FTeskuJob>& Holder)
		{
			FTeskuJobManager::Get().Cancel(Holder->Id);
			ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));
		}
	};
}

// Checks the three static text functions against tiles built by hand, so no cache, project asset
// or open tab takes part. The rows also fix which state wins: a find result's verdict goes before
// material and minted, and minted goes before pending.
TEST_F(FLibraryTilesTest, EachTileSaysWhatItsAssetIsWhereItIsAndHowWellItMatches)
{
	struct FCase
	{
		const char* What;
		FTeskuLibraryTile Tile;
		const char* Badge;
		const TCHAR* Colour;
		const char* Tip;
	};
	// Every row starts from the same id and name, and Fill sets only what the row is about.
	// Whatever a row doesn't mention therefore keeps the tile's default value.
	const auto Make = [](TFunction<void(FTeskuLibraryTile&)> Fill)
	{
		FTeskuLibraryTile Tile;
		Tile.Id = TEXT("a1");
		Tile.Name = TEXT("Chair");
		Fill(Tile);
		return Tile;
	};
	// Scores are shown with two decimals, so 0.875 reads "0.88". A score of 0.0 is still a score
	// and reads "Image 0.00", while a part that was not scored is left out. The line about
	// bringing the asset in depends on its kind: materials and pending assets offer double-click
	// or Import, while the others can also be dragged into the level.
	const FCase Cases[] = {
		{"a verdict in capitals is a match; a material result shows its verdict, not Material",
			Make([](FTeskuLibraryTile& T) { T.bFindResult = true; T.Verdict = TEXT("MATCH"); T.bMaterial = true; T.TextScore = 0.5; T.ImageScore = 0.0; }),
			"Match", TEXT("Tesku.Colors.Ok"),
			"Chair\nA match: the words and the image agree on it. Words 0.50. Image 0.00.\nNot in this project yet: double-click or Import to download it."},
		{"no words part at -1", Make([](FTeskuLibraryTile& T) { T.bFindResult = true; T.Verdict = TEXT("possible"); T.ImageScore = 0.875; }),
			"Possible", TEXT("Tesku.Colors.Accent"),
			"Chair\nA possible match. Image 0.88.\nNot in this project yet: drag it into the level (it downloads behind a placeholder), or double-click to bring it in in front of you."},
		{"an empty verdict is weak", Make([](FTeskuLibraryTile& T) { T.bFindResult = true; T.bMinted = true; }), "Weak", TEXT("Tesku.Colors.InkSecondary"),
			"Chair\nA weak result.\nNot in this project yet: drag it into the level (it downloads behind a placeholder), or double-click to bring it in in front of you."},
		{"minted and pending together is sim-ready", Make([](FTeskuLibraryTile& T) { T.bMinted = true; T.bPending = true; }), "Sim-ready", TEXT("Tesku.Colors.Accent"),
			"Chair\nMinted: physics, dimensions and metadata included.\nNot in this project yet: double-click or Import to download it."},
		{"still minting", Make([](FTeskuLibraryTile& T) { T.bPending = true; T.bDownloaded = true; }), "Minting...", TEXT("Tesku.Colors.Warn"),
			"Chair\nNot minted yet: imports without physics or real-world scale.\nNot in this project yet: double-click or Import to download it.\nAlready downloaded."},
		{"neither minted, pending nor a material", Make([](FTeskuLibraryTile&) {}), "Basic", TEXT("Tesku.Colors.InkSecondary"),
			"Chair\nNot minted yet: imports without physics or real-world scale.\nNot in this project yet: drag it into the level (it downloads behind a placeholder), or double-click to bring it in in front of you."},
		{"an imported material", Make([](FTeskuLibraryTile& T) { T.bMaterial = true; T.LocalPath = TEXT("/Game/Tesku/M_Oak.M_Oak"); }), "Material", TEXT("Tesku.Colors.Accent"),
			"Chair\nA material: maps with no mesh. Import makes a material; nothing is placed in the level.\nIn this project: /Game/Tesku/M_Oak.M_Oak\nDrag it into the level or the Content Browser."},
		{"looks go over already downloaded",
			Make([](FTeskuLibraryTile& T) { T.bMinted = true; T.LocalPath = TEXT("/Game/Tesku/SM.SM"); T.bDownloaded = true; T.LookNames = {TEXT("Red"), TEXT("Blue")}; }),
			"Sim-ready", TEXT("Tesku.Colors.Accent"),
			"Chair\nMinted: physics, dimensions and metadata included.\nIn this project: /Game/Tesku/SM.SM\nDrag it into the level or the Content Browser.\nAlso imported as looks of this mesh: Red, Blue"},
	};
	// EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; What names the
	// row in the failure message.
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(STeskuLibrary::TileBadgeText(Case.Tile).ToString()), Case.Badge) << Case.What;
		EXPECT_EQ(STeskuLibrary::TileBadgeColour(Case.Tile), FName(Case.Colour)) << Case.What;
		EXPECT_EQ(Utf8(STeskuLibrary::TileToolTip(Case.Tile)), Case.Tip) << Case.What;
	}
}

// Starts with five cached assets and ends with three tiles, because two of them are recorded as
// looks of the chair's mesh. It then checks the texts and marks of those tiles and their sizes at
// three scales.
TEST_F(FLibraryTilesTest, TileRowsShowTheirLooksMarksAndBadgesAtTheTileSize)
{
	FTeskuAssetModel Chair = Model(TEXT("c1"), TEXT("Chair"));
	FTeskuAssetModel Red = Model(TEXT("c2"), TEXT("Chair red"));
	FTeskuAssetModel Blue = Model(TEXT("c3"), TEXT("Chair blue"));
	FTeskuAssetModel Lamp = Model(TEXT("l1"), TEXT("Lamp"));
	FTeskuAssetModel Cloth = Model(TEXT("m1"), TEXT("Cloth"));
	Cloth.bHasUsd = false;
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Chair, Red, Blue, Lamp, Cloth})});
	// Cloth is noted as a material here, and this is why its badge reads "Material" and its row
	// offers no drag.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("m1"), true}});
	UStaticMesh* Mesh = SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("c1"), TEXT("Chair"));
	// Each look carries the asset id of another cached asset. That id ties c2 and c3 to the
	// chair's mesh, so they get no tiles of their own.
	for (const TCHAR* LookId : {TEXT("c2"), TEXT("c3")})
	{
		FTeskuLook& Look = Mesh->GetAssetUserData<UTeskuAssetUserData>()->Looks.AddDefaulted_GetRef();
		Look.Name = LookId;
		Look.PbrAssetId = LookId;
	}
	// The looks were added after SavedMesh returned, so the tags are written again and the mesh is
	// saved once more before the tab is built from them.
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	ASSERT_TRUE(Save(Mesh));
	OpenNow("p1");
	Build();
	ASSERT_EQ(Names(), "Chair Lamp Cloth");

	// The count includes the chair itself: its own look plus c2 and c3 makes 3.
	EXPECT_EQ(TextsOf(TEXT("c1")), "Sim-ready|3 looks|Chair");
	EXPECT_EQ(TextsOf(TEXT("l1")), "Sim-ready|Drag to place|Lamp") << "a placeable asset offers the drag";
	EXPECT_EQ(TextsOf(TEXT("m1")), "Material|Not imported|Cloth") << "a material does not";
	// HitTestInvisible means the mark is drawn but lets the pointer through, so clicks and drags
	// on it still reach the tile.
	EXPECT_EQ(Control(TEXT("Library.Imported.c1"))->GetVisibility(), EVisibility::HitTestInvisible);
	EXPECT_EQ(Control(TEXT("Library.Imported.l1"))->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Control(TEXT("Library.Update.l1"))->GetVisibility(), EVisibility::Collapsed) << "no newer version";
	EXPECT_TRUE(Control(TEXT("Library.Info.l1")).IsValid());
	EXPECT_EQ(Utf8(Control(TEXT("Library.Tile.l1"))->GetToolTipText().ToString()), Utf8(STeskuLibrary::TileToolTip(*TileOf(TEXT("l1")))));

	struct FSize
	{
		float Scale;
		float Side;
		FVector2D Item;
	};
	// The picture's side is 120 times the scale, and the item adds a fixed 12 in width and 48 in
	// height. At 0.6 the side is 72 and the item 84 by 120; at 2.0 they are 240 and 252 by 288.
	// The margins and the text area don't scale.
	for (const FSize& Size : {FSize{1.0f, 120.0f, {132.0, 168.0}}, FSize{0.6f, 72.0f, {84.0, 120.0}}, FSize{2.0f, 240.0f, {252.0, 288.0}}})
	{
		TeskuLibraryWidgets::SetTileScale(Size.Scale, false);
		// Cached geometry changes only when the layout runs, so without this frame the sizes read
		// below would belong to the previous scale.
		Frame();
		// The row is looked up anew in each pass, so a widget kept from the former size is never
		// measured.
		const TSharedPtr<SWidget> Row = Control(TEXT("Library.Tile.l1"));
		ASSERT_TRUE(Row.IsValid()) << Size.Scale;
		EXPECT_EQ(Row->GetCachedGeometry().GetLocalSize(), Size.Item) << Size.Scale;
		const TSharedPtr<SWidget> Picture = FSlateTesting::FindFirstByType(Row.ToSharedRef(), TEXT("STeskuThumbnail"));
		ASSERT_TRUE(Picture.IsValid());
		EXPECT_EQ(Picture->GetCachedGeometry().GetLocalSize(), FVector2D(Size.Side, Size.Side)) << Size.Scale;
	}
}

// Follows one imported asset with a newer version and one favourite that is not imported, through
// hovering, clicking and a refused command.
TEST_F(FLibraryTilesTest, TheStarShowsOnHoverAndItsButtonsSendTheirCommands)
{
	FTeskuAssetModel Old = Model(TEXT("v1"), TEXT("Stool"));
	FTeskuAssetModel New = Model(TEXT("v2"), TEXT("Stool v2"));
	// The shared library id makes these two versions of one asset, and CreatedAt tells which is
	// newer. They get one tile between them, and it stands for v1 because that is the version the
	// project's mesh carries.
	Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
	Old.CreatedAt = FDateTime(2025, 1, 1);
	New.CreatedAt = FDateTime(2025, 2, 1);
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {New, Old, Model(TEXT("f1"), TEXT("Fern"))})});
	ASSERT_TRUE(FTeskuLibraryService::Get().SetFavourite(TEXT("f1"), true));
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("v1"), TEXT("Stool"));
	OpenNow("p1");
	Build();
	ASSERT_EQ(Names(), "Stool Fern");

	// The plain star waits for the pointer, keeping its place; a favourite's always shows.
	EXPECT_EQ(Control(TEXT("Library.Star.v1"))->GetVisibility(), EVisibility::Hidden);
	EXPECT_EQ(Control(TEXT("Library.Star.f1"))->GetVisibility(), EVisibility::Visible);
	ASSERT_TRUE(FSlateTesting::Hover(Control(TEXT("Library.Tile.v1")).ToSharedRef()));
	EXPECT_EQ(Control(TEXT("Library.Star.v1"))->GetVisibility(), EVisibility::Visible);
	// Moving the pointer to the search box takes it off the tile, which must hide the star again.
	ASSERT_TRUE(FSlateTesting::Hover(Control(TEXT("Library.Search")).ToSharedRef()));
	EXPECT_EQ(Control(TEXT("Library.Star.v1"))->GetVisibility(), EVisibility::Hidden);

	// Star and unstar send the opposite state; details open the card and send nothing.
	ASSERT_TRUE(FSlateTesting::Hover(Control(TEXT("Library.Tile.v1")).ToSharedRef()));
	// The star is hidden until its tile is hovered, so the hover above has to come before this
	// click.
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Star.v1")).ToSharedRef()));
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Star.f1")).ToSharedRef()));
	EXPECT_EQ(SentText(), "set_favourite {\"asset_id\":\"v1\",\"favourite\":true}\nset_favourite {\"asset_id\":\"f1\",\"favourite\":false}");
	// Emptied so that the check after the next click sees only what that click sent.
	Sent.Reset();
	Frame();
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Info.v1")).ToSharedRef()));
	EXPECT_EQ(Utf8(STeskuAssetCard::OpenAssetId()), "v1");
	EXPECT_EQ(SentText(), "");

	// The imported older stool offers its update, not while the library works.
	const TSharedPtr<SWidget> Update = Control(TEXT("Library.Update.v1"));
	EXPECT_EQ(Update->GetVisibility(), EVisibility::Visible);
	EXPECT_EQ(Control(TEXT("Library.Update.f1"))->GetVisibility(), EVisibility::Collapsed);
	// A job holding the library's busy key stands in for running work. The button must turn off at
	// once, with no frame in between.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Held."));
	EXPECT_FALSE(Update->IsEnabled());
	ReleaseKey(Holder);
	Frame();
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Update.v1")).ToSharedRef()));
	// The id sent is that of the version in the project, v1, and not that of the newer one.
	EXPECT_EQ(SentText(), "update_assets {\"asset_ids\":[\"v1\"]}");

	// A refused star keeps the old state and says why.
	Sent.Reset();
	// Makes the next set_favourite fail with this text, which must then reach the status line
	// unchanged.
	Refusals.Add(TEXT("set_favourite"), TEXT("The favourites file is read-only."));
	Tab->ToggleFavourite(TileOf(TEXT("f1")));
	EXPECT_TRUE(TileOf(TEXT("f1"))->bFavourite);
	EXPECT_EQ(Utf8(Tab->StatusText().ToString()), "The favourites file is read-only.");
	Tab->ToggleFavourite(nullptr);
	// The refused command counts as sent, so the total is 1; the call with a null tile adds
	// nothing and must not crash.
	EXPECT_EQ(Sent.Num(), 1);
}

// Fills a local menu builder for different selections and compares all the entries, so an extra or
// missing entry fails as well as a wrong one. Running an entry's action directly tests the command
// without opening a popup.
TEST_F(FLibraryTilesTest, TheMenuOffersWhatTheSelectionCanDo)
{
	FTeskuAssetModel Lamp = Model(TEXT("l1"), TEXT("Lamp"));
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("c1"), TEXT("Chair")), Lamp, Model(TEXT("g1"), TEXT("Gone"))})});
	SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("c1"), TEXT("Chair"));
	UStaticMesh* GoneMesh = SavedMesh(TEXT("/Game/Tesku/Gone/SM_Gone"), TEXT("g1"), TEXT("Gone"));
	OpenNow("p1");
	Build();
	ASSERT_EQ(Names(), "Chair Lamp Gone");

	EXPECT_FALSE(Tab->MakeTileContextMenu().IsValid()) << "no selection, no menu";

	// One imported and one not: import the one, browse to the other, no find similar, collections for both.
	Select({TEXT("l1"), TEXT("c1")});
	{
		FMenuBuilder Menu(true, nullptr);
		ASSERT_TRUE(Tab->FillTileMenu(Menu));
		// The number counts only the selected assets that still need importing: of Lamp and Chair,
		// only Lamp.
		EXPECT_EQ(EntriesOf(Menu), "# Asset | Download and import 1 | Browse to asset | # Collections | Add to collection");
		EntryOf(Menu, TEXT("Browse to asset"))->Action.Execute();
		const TArray<UE::Testing::FContentBrowserSync> Syncs = UE::Testing::ContentBrowserSyncs();
		ASSERT_EQ(Syncs.Num(), 1);
		ASSERT_EQ(Syncs[0].Assets.Num(), 1);
		EXPECT_EQ(Utf8(Syncs[0].Assets[0].GetObjectPathString()), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
		EXPECT_TRUE(Syncs[0].bFocusContentBrowser);
		EntryOf(Menu, TEXT("Download and import 1"))->Action.Execute();
		// Searching backwards from position 0 is a test for a prefix: only the command and its ids
		// are fixed, and the arguments after them are left open.
		EXPECT_EQ(SentOf(TEXT("import_assets")).rfind("import_assets {\"asset_ids\":[\"l1\"],", 0), 0u) << SentText();
		const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Held."));
		// This is the same menu as above, not a new one. Import follows the busy state when it is
		// read, while browsing and collections stay available.
		EXPECT_EQ(EntriesOf(Menu), "# Asset | Download and import 1 (off) | Browse to asset | # Collections | Add to collection");
		ReleaseKey(Holder);
	}
	EXPECT_TRUE(Tab->MakeTileContextMenu().IsValid());

	// An imported asset deleted since: its path resolves no more, so it is offered for import.
	ASSERT_TRUE(UEditorAssetSubsystem::Get()->DeleteLoadedAsset(GoneMesh));
	Select({TEXT("g1")});
	{
		FMenuBuilder Menu(true, nullptr);
		ASSERT_TRUE(Tab->FillTileMenu(Menu));
		// The test asks for no rebuild of the tiles after the deletion, so the menu itself has to
		// notice that the mesh is gone: Browse is missing and import is offered.
		EXPECT_EQ(EntriesOf(Menu), "# Asset | Download and import 1 | # Collections | Add to collection");
	}

	// Find similar: one tile with a picture only.
	TileOf(TEXT("l1"))->ThumbnailPath = Project.Path() + TEXT("/lamp.png");
	Select({TEXT("l1")});
	{
		FMenuBuilder Menu(true, nullptr);
		ASSERT_TRUE(Tab->FillTileMenu(Menu));
		EXPECT_EQ(EntriesOf(Menu), "# Asset | Download and import 1 | Find similar | # Collections | Add to collection");
		Sent.Reset();
		EntryOf(Menu, TEXT("Find similar"))->Action.Execute();
		EXPECT_EQ(SentText(), "find_in_library {\"image_path\":\"" + Utf8(Project.Path()) + "/lamp.png\",\"limit\":20}");
		EXPECT_EQ(Utf8(Tab->GetFindImageLabel()), "Looks like Lamp");
	}
	// Lamp still has its picture here, so it is the number of tiles that removes the entry.
	Select({TEXT("l1"), TEXT("c1")});
	{
		FMenuBuilder Menu(true, nullptr);
		ASSERT_TRUE(Tab->FillTileMenu(Menu));
		EXPECT_EQ(EntryOf(Menu, TEXT("Find similar")), nullptr) << "two tiles";
	}
	Select({TEXT("c1")});
	{
		FMenuBuilder Menu(true, nullptr);
		ASSERT_TRUE(Tab->FillTileMenu(Menu));
		EXPECT_EQ(EntryOf(Menu, TEXT("Find similar")), nullptr) << "no picture";
	}
}

// Takes the button through Cancel, Ok, automation and the two states that hide it. Sent is not
// cleared between Cancel and Ok, so the text checked after Ok also proves that Cancel left nothing
// behind.
TEST_F(FLibraryTilesTest, UpdateAllAsksFirstAndSendsOnlyOnOk)
{
	FTeskuAssetModel Old = Model(TEXT("v1"), TEXT("Stool"));
	FTeskuAssetModel New = Model(TEXT("v2"), TEXT("Stool v2"));
	Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
	Old.CreatedAt = FDateTime(2025, 1, 1);
	New.CreatedAt = FDateTime(2025, 2, 1);
	FTeskuAssetModel OldLamp = Model(TEXT("w1"), TEXT("Lamp"));
	FTeskuAssetModel NewLamp = Model(TEXT("w2"), TEXT("Lamp v2"));
	OldLamp.LibraryAssetId = NewLamp.LibraryAssetId = TEXT("lib-lamp");
	OldLamp.CreatedAt = FDateTime(2025, 1, 1);
	NewLamp.CreatedAt = FDateTime(2025, 2, 1);
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {New, Old, NewLamp, OldLamp})});
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("v1"), TEXT("Stool"));
	OpenNow("p1");
	Build();
	// Both assets have a newer version in the cache, but only the stool has a mesh in the project,
	// so only it counts.
	ASSERT_EQ(Tab->GetUpdateCount(), 1);

	TArray<FString> Asked;
	EAppReturnType::Type Answer = EAppReturnType::Cancel;
	// The hook holds references to Asked and Answer, so changing Answer later changes the reply
	// without a new hook. Title, message and buttons are joined into one string, so one comparison
	// covers the whole question.
	TeskuUi::ConfirmHook = [&Asked, &Answer](const FText& Title, const FText& Message, EAppMsgType::Type Buttons)
	{
		Asked.Add(FString::Printf(TEXT("%s|%s|%d"), *Title.ToString(), *Message.ToString(), (int32)Buttons));
		return Answer;
	};
	EXPECT_TRUE(Shows(Control(TEXT("Library.UpdateAll"))));
	ASSERT_TRUE(Press(TEXT("Library.UpdateAll")));
	EXPECT_EQ(SentText(), "") << "Cancel sends nothing";
	ASSERT_EQ(Asked.Num(), 1);
	EXPECT_EQ(Utf8(Asked[0]), "|Bring in the newer version of 1 asset over the one here? Every actor using it shows the new version. Unreal cannot undo an import.|"
		+ std::to_string((int32)EAppMsgType::OkCancel));

	SavedMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("w1"), TEXT("Lamp"));
	// The lamp's mesh was saved after the tab was built; the tiles are rebuilt so that the count
	// goes from 1 to 2.
	Tab->RebuildTiles();
	ASSERT_EQ(Tab->GetUpdateCount(), 2);
	Answer = EAppReturnType::Ok;
	ASSERT_TRUE(Press(TEXT("Library.UpdateAll")));
	// With two assets the question changes to the plural: "assets" and "using them" instead of
	// "asset" and "using it".
	EXPECT_EQ(Utf8(Asked[1]), "|Bring in the newer version of 2 assets over the one here? Every actor using them shows the new version. Unreal cannot undo an import.|"
		+ std::to_string((int32)EAppMsgType::OkCancel));
	// Update all sends no ids, unlike a tile's own update button, which names its asset.
	EXPECT_EQ(SentText(), "update_assets {}");

	// Under automation nobody is asked and nothing is sent.
	Sent.Reset();
	TeskuUi::ConfirmHook = nullptr;
	EXPECT_EQ(Tab->OnUpdateAllClicked().IsEventHandled(), true);
	EXPECT_EQ(SentText(), "");

	// Hidden while a find shows, and when nothing is newer.
	FTeskuLibraryServiceTesting::StoreFind({Json(R"({"pbr_asset_id": "v2", "name": "Stool v2", "match_strength": 0.9})")}, TEXT("stool"), FString(), false);
	EXPECT_TRUE(Tab->IsShowingFind());
	EXPECT_FALSE(Shows(Control(TEXT("Library.UpdateAll"))));
	Tab->OnFindClearClicked();
	EXPECT_TRUE(Shows(Control(TEXT("Library.UpdateAll"))));
	// The mesh for v1 is still in the project, but this cache no longer holds v2, so nothing is
	// newer and the button goes away.
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Old})});
	OpenNow("p1");
	Frame();
	EXPECT_EQ(Tab->GetUpdateCount(), 0);
	EXPECT_FALSE(Shows(Control(TEXT("Library.UpdateAll"))));
}
