// The Library tab as a whole: its keys with the focus in the tiles, the timer's paging and the
// re-open of All on the clock seam, the kit's control rules on the finished tab, the main panel's
// width budget, and an HTML snapshot for people to look at.
#include "LibraryTabTest.h"

#include "Framework/Testing/WidgetSnapshot.h"
#include "HAL/PlatformMisc.h"
#include "TeskuEditorCommands.h"
#include "Widgets/Input/SComboBox.h"
#include "WidgetSnapshotFile.h"
#include "Support/TeskuLayoutAudit.h"

namespace
{
	// Checks behaviour that needs the tab in a window: key presses sent to a focused widget, timed
	// refreshes, and audits that walk the finished widget tree. Each test fills the cache and
	// opens a view before Build, so the tab starts from known data. Time moves only where a test
	// advances the monotonic clock and calls TickRefresh itself. Find results are stored straight
	// into the library service, which switches the tab from browsing to showing a find without
	// running a search.
	class FLibraryTabRulesTest : public FLibraryTabTest
	{
	protected:
		/** A project with an imported older version, a favourite, looks, a material and plain tiles. */
		void UseFullProject()
		{
			FTeskuAssetModel Old = Model(TEXT("v1"), TEXT("Stool"), TEXT("Seating"));
			FTeskuAssetModel New = Model(TEXT("v2"), TEXT("Stool v2"), TEXT("Seating"));
			// The shared library id makes v1 and v2 two versions of one asset, and the creation
			// times decide which is newer. Only v1 gets a saved mesh below, so the imported one is
			// the outdated one.
			Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
			Old.CreatedAt = FDateTime(2025, 1, 1);
			New.CreatedAt = FDateTime(2025, 2, 1);
			Old.Enrichment = Json(R"({"materials": [{"material_class": "wood"}], "dimensions": {"width_meters": 0.4, "depth_meters": 0.4, "height_meters": 0.5}})");
			FTeskuAssetModel Pending = Model(TEXT("p1a"), TEXT("Brass floor lamp with a long name"), TEXT("Lighting"));
			Pending.EnrichedStatus = TEXT("pending");
			Pending.Enrichment = Json(R"({"materials": [{"material_class": "metal"}, {"material_class": "glass"}]})");
			FTeskuAssetModel Cloth = Model(TEXT("m1"), TEXT("Linen"));
			Cloth.bHasUsd = false;
			// p2 stays empty; it is there so that the project list has another entry to switch to.
			UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Old, New, Model(TEXT("f1"), TEXT("Fern"), TEXT("Plants")), Pending, Cloth,
				Model(TEXT("t1"), TEXT("Table"), TEXT("Tables"))}), ProjectOf(TEXT("p2"), TEXT("Other"), {})});
			FTeskuLibraryService::Get().NoteKinds({{TEXT("m1"), true}});
			ASSERT_TRUE(FTeskuLibraryService::Get().SetFavourite(TEXT("f1"), true));
			SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("v1"), TEXT("Stool"));
			OpenNow("p1");
		}

		// Frees a key taken with HoldKey. It waits for the job to be finalized, so the next step
		// does not still find the library busy.
		void ReleaseKey(const TSharedRef<FTeskuJob>& Holder)
		{
			FTeskuJobManager::Get().Cancel(Holder->Id);
			ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));
		}
	};
}

TEST_F(FLibraryTabRulesTest, EnterAndSpaceActOnlyWithTheFocusInTheTiles)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp")), Model(TEXT("a3"), TEXT("Stool"))})});
	OpenNow("p1");
	Build();
	const TSharedRef<SWidget> Tiles = StaticCastSharedRef<SWidget>(Tab->GetTileView().ToSharedRef());
	// Selected out of cache order, so that "first selected" and "first in the grid" are different
	// tiles: a3 against a1.
	Select({TEXT("a3"), TEXT("a1"), TEXT("a2")});

	// Outside the tiles neither key acts.
	ASSERT_TRUE(FSlateTesting::PressKey(Control(TEXT("Library.Search")).ToSharedRef(), EKeys::SpaceBar));
	ASSERT_TRUE(FSlateTesting::PressKey(Control(TEXT("Library.Search")).ToSharedRef(), EKeys::Enter));
	// Both presses were accepted by the search box, so the empty text shows that the tab ignored
	// them.
	EXPECT_EQ(SentText(), "");
	EXPECT_TRUE(STeskuAssetCard::OpenAssetId().IsEmpty());

	// Space opens the card of the first selected tile only.
	ASSERT_TRUE(FSlateTesting::PressKey(Tiles, EKeys::SpaceBar)) << Utf8(FSlateTesting::GetLastRefusal());
	// The focus has to stay in the tiles after the card opens, or the Enter below would not reach
	// them.
	EXPECT_TRUE(Tiles->HasKeyboardFocus());
	EXPECT_EQ(Utf8(STeskuAssetCard::OpenAssetId()), "a3");
	EXPECT_EQ(SentText(), "");

	// Enter imports the selection in its order, queued even while the library works.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Held."));
	EXPECT_FALSE(Control(TEXT("Library.Import"))->IsEnabled());
	ASSERT_TRUE(FSlateTesting::PressKey(Tiles, EKeys::Enter));
	// The match stops before the closing brace because a camera point may follow when a level
	// viewport exists.
	EXPECT_EQ(SentOf(TEXT("import_assets")).rfind(R"(import_assets {"asset_ids":["a3","a1","a2"],"auto_place":true,"spawn":true,"queue":true)", 0), 0u) << SentText();
	ReleaseKey(Holder);

	// Without a selection the keys go on to the base handling.
	Tab->GetTileView()->ClearSelection();
	Sent.Reset();
	ASSERT_TRUE(FSlateTesting::PressKey(Tiles, EKeys::Enter));
	EXPECT_EQ(SentText(), "");
}

TEST_F(FLibraryTabRulesTest, AllPagesAtMostEveryFiveSecondsAndIsOpenedAgainAfterTenMinutes)
{
	FTeskuAllListing Listing;
	Listing.bRead = true;
	Listing.NextCursor = TEXT("next");
	Listing.Assets = {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp"))};
	// Saved to the cache folder before the view is opened, so the tab finds it there. The project
	// itself holds only a1, so the two tiles expected below can come only from this listing.
	ASSERT_TRUE(Listing.Save(FPaths::Combine(CacheDir(), FTeskuAllListing::FileName())));
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("__all__");
	Build();
	ASSERT_EQ(Tab->GetVisibleTiles().Num(), 2);

	Tab->TickRefresh();
	Tab->TickRefresh();
	EXPECT_EQ(SentOf(TEXT("load_more_assets")), "load_more_assets {}") << "one page, then none for 5 s";
	Sent.Reset();
	UE::Testing::AdvanceMonotonicClock(5.1);
	Tab->TickRefresh();
	EXPECT_EQ(SentOf(TEXT("load_more_assets")), "load_more_assets {}");

	// Never while the whole library is read.
	Sent.Reset();
	const TSharedRef<FTeskuJob> Reading = HoldKey(FTeskuLibraryService::AllBusyKey(), TEXT("Reading."));
	// 601 s puts both the next page and the re-open past their times, so only the held key can
	// keep the tab quiet.
	UE::Testing::AdvanceMonotonicClock(601.0);
	Tab->TickRefresh();
	EXPECT_EQ(SentOf(TEXT("load_more_assets")) + SentOf(TEXT("open_project")), "");
	ReleaseKey(Reading);

	// A complete listing wants no page; after ten minutes All is opened again, without a word on failure.
	Listing.bComplete = true;
	Listing.NextCursor.Empty();
	ASSERT_TRUE(Listing.Save(FPaths::Combine(CacheDir(), FTeskuAllListing::FileName())));
	// The saved listing has just been replaced on disk, so the service is reset and All is opened
	// again before the next tick.
	FTeskuLibraryService::Get().Reset();
	OpenNow("__all__");
	Refusals.Add(TEXT("open_project"), TEXT("Offline."));
	Notes.Reset();
	Tab->TickRefresh();
	// The interceptor records a command before refusing it, so the failed attempt is visible here.
	EXPECT_EQ(SentOf(TEXT("open_project")), R"(open_project {"project_id":"__all__"})");
	EXPECT_TRUE(Notes.IsEmpty());
	EXPECT_TRUE(Tab->GetLastError().IsEmpty());
	Sent.Reset();
	// A refused attempt starts the ten minutes anew as well: after 599 s nothing is sent, and 2 s
	// more, 601 in all, brings the next try.
	UE::Testing::AdvanceMonotonicClock(599.0);
	Tab->TickRefresh();
	EXPECT_EQ(SentOf(TEXT("load_more_assets")) + SentOf(TEXT("open_project")), "");
	UE::Testing::AdvanceMonotonicClock(2.0);
	Tab->TickRefresh();
	EXPECT_EQ(SentOf(TEXT("open_project")), R"(open_project {"project_id":"__all__"})");
}

TEST_F(FLibraryTabRulesTest, TheFinishedTabKeepsTheKitsControlRules)
{
	FTeskuEditorCommands::RegisterGenerate();
	UseFullProject();
	Build();
	// Gives the controls that depend on a selection something to act on.
	Select({TEXT("t1")});
	StaticCastSharedRef<SSearchBox>(Control(TEXT("Library.Search")).ToSharedRef())->SetText(FText::FromString(TEXT("stool")));
	StaticCastSharedRef<SSearchBox>(Control(TEXT("Library.Search")).ToSharedRef())->SetText(FText::GetEmpty());
	// Answers each confirmation with Ok, so a press that asks first does not wait for a person.
	// TearDown clears the hook.
	TeskuUi::ConfirmHook = [](const FText&, const FText&, EAppMsgType::Type) { return EAppReturnType::Ok; };
	Frame();

	const FTeskuPanelTables Tables{TEXT("STeskuLibrary"), STeskuLibrary::UiActions(), STeskuLibrary::UiInputs()};
	// Own ways of pressing for controls that need more than a plain click. Each returns whether
	// the press worked.
	const TMap<FString, TFunction<bool(const TSharedRef<SWidget>&)>> Presses = {
		{TEXT("Library.OpenProject"), [this](const TSharedRef<SWidget>& Combo)
			{
				// Picks the entry directly instead of going through the drop-down menu.
				StaticCastSharedRef<SComboBox<TSharedPtr<FTeskuLibraryProjectOption>>>(Combo)->SetSelectedItem(Tab->GetProjectOptions().Last());
				return true;
			}},
		{TEXT("Library.Star"), [](const TSharedRef<SWidget>& Star)
			{
				// Climbs from the star to the table row that holds it and hovers that row before
				// clicking; without such a row the press counts as failed.
				TSharedPtr<SWidget> Row = Star->GetParentWidget();
				while (Row.IsValid() && !Row->GetTypeAsString().StartsWith(TEXT("STableRow"))) { Row = Row->GetParentWidget(); }
				return Row.IsValid() && FSlateTesting::Hover(Row.ToSharedRef()) && FSlateTesting::Click(Star);
			}},
		{TEXT("Library.Find"), [this](const TSharedRef<SWidget>& Find)
			{
				// The find button needs a query, so the search box is filled right before the
				// click.
				StaticCastSharedRef<SSearchBox>(Control(TEXT("Library.Search")).ToSharedRef())->SetText(FText::FromString(TEXT("stool")));
				return FSlateTesting::Click(Find);
			}},
	};
	// Each finding becomes a failure of its own, so one run lists them all.
	for (const FString& Finding : FTeskuPanelConformance::Check(Window.ToSharedRef(), Tables, Presses)) { ADD_FAILURE() << "browse: " << Utf8(Finding); }

	// The find bar and the find tiles keep them too.
	FTeskuLibraryServiceTesting::StoreFind({Json(R"({"pbr_asset_id": "v1", "name": "Stool", "verdict": "match", "match_strength": 0.9})"),
		Json(R"({"pbr_asset_id": "x9", "name": "Elsewhere", "verdict": "weak", "match_strength": 0.2})")}, TEXT("stool"), FString(), true);
	Frame();
	ASSERT_TRUE(Tab->IsShowingFind());
	for (const FString& Finding : FTeskuPanelConformance::CheckNamed(Window.ToSharedRef())) { ADD_FAILURE() << "find: " << Utf8(Finding); }
	EXPECT_TRUE(Control(TEXT("Library.FindClear")).IsValid());
	EXPECT_TRUE(FTeskuPanelConformance::CheckUnique(FTeskuPanelConformance::TabPanels()).IsEmpty());
}

TEST_F(FLibraryTabRulesTest, TheRemoteScopeFitsTheMainPanelsPageWithItsLabels)
{
	// The page of a 420 px dock is 400 wide inside its padding.
	UseFullProject();
	Build(FVector2D(400.0, 900.0));
	// Browsing has to come first, because a stored find stays in place and the tab would go on
	// showing it.
	for (const bool bFind : {false, true})
	{
		if (bFind)
		{
			// Text and picture are both set, so the find state is measured with the two of them in
			// the query.
			FTeskuLibraryServiceTesting::StoreFind({Json(R"({"pbr_asset_id": "v1", "name": "Stool", "verdict": "match", "match_strength": 0.9})")},
				TEXT("a stool of oak"), TEXT("/pics/stool.png"), false);
			ASSERT_TRUE(Tab->IsShowingFind());
		}
		Frame();
		// A second pass lets widgets made or resized during the first one settle before their
		// sizes are read.
		Frame();
		const TArray<FString> Faults = TeskuLayoutAudit::Faults(*Window, 400.0);
		EXPECT_TRUE(Faults.IsEmpty()) << (bFind ? "find" : "browse") << ":\n" << Utf8(FString::Join(Faults, TEXT("\n")));
	}
}

TEST_F(FLibraryTabRulesTest, ASnapshotOfTheTabIsWritten)
{
	UseFullProject();
	Build(FVector2D(420.0, 900.0));
	// The pointer rests on a tile so that the picture includes its hover state.
	ASSERT_TRUE(FSlateTesting::Hover(Control(TEXT("Library.Tile.t1")).ToSharedRef()));
	ASSERT_TRUE(FWidgetSnapshot::SaveHtml(Window.ToSharedRef(), Project.Path() + TEXT("/library-tab.html")));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("library-tiles")));
	EXPECT_TRUE(FWidgetSnapshot::ToHtml(Window.ToSharedRef()).Contains(TEXT("Sim-ready")));

	// One strong and one weaker match, 0.9 and 0.6, in descending order as the "best first" text
	// says; only the first has a text score.
	FTeskuLibraryServiceTesting::StoreFind({Json(R"({"pbr_asset_id": "v1", "name": "Stool", "verdict": "match", "match_strength": 0.9, "text_score": 0.8})"),
		Json(R"({"pbr_asset_id": "t1", "name": "Table", "verdict": "possible", "match_strength": 0.6})")}, TEXT("a stool of oak"), FString(), true);
	Frame();
	ASSERT_TRUE(FWidgetSnapshot::SaveHtml(Window.ToSharedRef(), Project.Path() + TEXT("/library-find.html")));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(Window.ToSharedRef(), TEXT("library-find")));
	EXPECT_TRUE(FWidgetSnapshot::ToHtml(Window.ToSharedRef()).Contains(TEXT("best first")));
}
