// The Library tab's browser: its controls and their live rules, the refresh timer on the clock seam,
// the tile rebuild from the library's views and this project's imports, the combo, the filter pass
// and the status line, the command runner and its keys. Commands are seen by the registry's
// interceptor; most are answered there, some run against the fake library.
#include "LibraryTabTest.h"
#include "Settings/TeskuProjectSettings.h"

// The controls are looked up by their tags, so a renamed or dropped tag fails here even if the
// widget is still drawn. The rules after that are read live from the same built tab: no rebuild is
// asked for between a job starting or ending and the next check.
TEST_F(FLibraryTabTest, EveryControlIsThereWithItsLiveRules)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("p1");
	Build();
	for (const TCHAR* Id : {TEXT("Library.Scope"), TEXT("Library.Scope.Remote"), TEXT("Library.Scope.Local"), TEXT("Library.Sync"), TEXT("Library.OpenProject"),
			 TEXT("Library.RefreshLibrary"), TEXT("Library.Collections"), TEXT("Library.Search"), TEXT("Library.TileSize"), TEXT("Library.Find"),
			 TEXT("Library.FindImage"), TEXT("Library.FindImageClear"), TEXT("Library.FindClear"), TEXT("Library.FindTolerance"),
			 TEXT("Library.FindEverywhere"), TEXT("Library.Kind"), TEXT("Library.Kind.All"), TEXT("Library.Kind.Models"), TEXT("Library.Kind.Materials"),
			 TEXT("Library.Sort"), TEXT("Library.Sort.Newest"), TEXT("Library.Sort.Name"), TEXT("Library.UpdateAll"), TEXT("Library.Chip"),
			 TEXT("Library.PlaceInLevel"), TEXT("Library.SetGround"), TEXT("Library.KeepParts"), TEXT("Library.Import"), TEXT("Local.Search")})
	{
		EXPECT_TRUE(Control(Id).IsValid()) << Utf8(Id);
	}
	// Both totals are fixed numbers, so adding or removing an action or an input of the tab means
	// changing them here too.
	EXPECT_EQ(STeskuLibrary::UiActions().Num(), 11);
	EXPECT_EQ(STeskuLibrary::UiInputs().Num(), 19);

	struct FCase
	{
		const char* What;
		const TCHAR* Id;
		FName Key;
		// What the control must report while a job holds Key. True states that the two are
		// independent, as with sync during a find.
		bool bEnabledWhileHeld;
	};
	const FCase Cases[] = {
		{"sync waits for the library", TEXT("Library.Sync"), FTeskuLibraryService::BusyKey(), false},
		{"collections wait for a collection change", TEXT("Library.Collections"), FTeskuLibraryService::CollectionsBusyKey(), false},
		{"update all waits for the library", TEXT("Library.UpdateAll"), FTeskuLibraryService::BusyKey(), false},
		{"sync does not wait for a find", TEXT("Library.Sync"), FTeskuLibraryService::FindBusyKey(), true},
	};
	for (const FCase& Case : Cases)
	{
		// Checked before the key is taken, so that a control disabled for some other reason can't
		// pass as one that waits for the job.
		EXPECT_TRUE(Control(Case.Id)->IsEnabled()) << Case.What;
		const TSharedRef<FTeskuJob> Holder = HoldKey(Case.Key, TEXT("Held."));
		EXPECT_EQ(Control(Case.Id)->IsEnabled(), Case.bEnabledWhileHeld) << Case.What;
		// Cancelling doesn't free the key at once, so the test pumps until the job is finalized.
		// The first and third cases both hold BusyKey, and the next case starts by expecting an
		// enabled control, which a job still winding down would spoil.
		FTeskuJobManager::Get().Cancel(Holder->Id);
		ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));
	}

	// Everywhere only for a project or collection; the find bar and update only when they apply.
	EXPECT_TRUE(Shows(Control(TEXT("Library.Sort"))));
	EXPECT_FALSE(Shows(Control(TEXT("Library.FindClear"))));
	EXPECT_FALSE(Shows(Control(TEXT("Library.UpdateAll")))) << "no updates";
	EXPECT_FALSE(Shows(Control(TEXT("Library.FindImageClear"))));
	EXPECT_FALSE(Control(TEXT("Library.Find"))->IsEnabled()) << "nothing to search for";
	EXPECT_EQ(Control(TEXT("Library.FindEverywhere"))->GetVisibility(), EVisibility::Visible);
	// Going from a project to the All view must collapse the Everywhere control, where a search is
	// already over everything. The same built tab is asked both times, so the visibility has to
	// follow the open id without a new build.
	OpenNow("__all__");
	EXPECT_EQ(Control(TEXT("Library.FindEverywhere"))->GetVisibility(), EVisibility::Collapsed);
	EXPECT_EQ(Control(TEXT("Library.Import"))->IsEnabled(), false) << "nothing selected";
	EXPECT_TRUE(Control(TEXT("Library.RefreshLibrary"))->IsEnabled());
}

// Sets a filter word and a selection first, then goes to Local and back. The empty command log,
// the filtered names and the selected id together show that the browser was kept rather than made
// again or reloaded.
TEST_F(FLibraryTabTest, SwitchingScopeRunsNothingAndKeepsTheBrowser)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp"))})});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	ASSERT_TRUE(FSlateTesting::TypeText(Control(TEXT("Library.Search")).ToSharedRef(), TEXT("chair")));
	ASSERT_EQ(Names(), "Chair");
	Built->GetTileView()->SetItemSelection(Built->GetVisibleTiles()[0], true);
	ASSERT_TRUE(Press(TEXT("Library.Scope.Local")));
	EXPECT_EQ(Built->GetScope(), 1);
	// A frame passes while Local is the scope on show, so the return to Remote is tested after the
	// switch has really been drawn.
	Frame();
	ASSERT_TRUE(Press(TEXT("Library.Scope.Remote")));
	EXPECT_EQ(Built->GetScope(), 0);
	EXPECT_EQ(SentText(), "");
	EXPECT_EQ(Names(), "Chair");
	EXPECT_EQ(Utf8(FString::Join(Built->SelectedAssetIds(), TEXT(" "))), "a1");

	// Scope 0 is Remote and 1 is Local. Starting from both shows that a local search switches to
	// Local when needed and stays there when it is already open.
	for (int32 From : {0, 1})
	{
		Built->SetScope(From);
		Built->ShowLocalSearch(TEXT("oak chair"));
		EXPECT_EQ(Built->GetScope(), 1);
		EXPECT_EQ(Utf8(Built->GetLocalLibrary()->GetSearchText()), "oak chair");
	}
}

TEST_F(FLibraryTabTest, TheTimerSyncsOpensAndPagesOnItsClock)
{
	// Under automation the tab sends nothing by itself.
	Build();
	EXPECT_EQ(SentText(), "");

	// A tab built with All open and a key reads All again at once, only then.
	GIsAutomationTesting = false;
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("__all__");
	Build();
	EXPECT_EQ(SentText(), R"(open_project {"project_id":"__all__"})");
	// The log is emptied so that the next build is judged alone. With p1 open instead of All,
	// building the tab must send nothing.
	Sent.Reset();
	OpenNow("p1");
	Build();
	EXPECT_EQ(SentText(), "");
	GIsAutomationTesting = true;

	// Nothing open, empty cache: the first tick with a key syncs once and opens All once.
	UseCache({});
	// An empty id stands for nothing being open. The cache was emptied just before, and both are
	// needed for the first tick to sync and open All.
	FTeskuLibraryService::Get().SetOpenProjectId(FString());
	const TSharedRef<STeskuLibrary> Built = Build();
	// The tick is called directly, so it sends its commands although the automation flag is on
	// again. The second call must add nothing: the expected log holds one sync followed by one
	// open, in that order.
	Built->TickRefresh();
	Built->TickRefresh();
	EXPECT_EQ(SentText(), "sync_projects {}\nopen_project {\"project_id\":\"__all__\"}");
}

TEST_F(FLibraryTabTest, CommandFailuresShowOnceAndTheNextSuccessClearsThem)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"))})});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	// A refusal is keyed by command name, and its text is what the tab gets back as the failure.
	// The same text is then expected in the note and in the status line.
	Refusals.Add(TEXT("sync_projects"), TEXT("Library is already busy."));
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Sync")).ToSharedRef()));
	EXPECT_EQ(Utf8(FString::Join(Notes, TEXT("\n"))), "2 Library is already busy.");
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "Library is already busy.");
	// With the refusal gone the same click succeeds. The note count stays at 1, as success adds no
	// note, and the status line goes back from the error to the asset count.
	Refusals.Reset();
	ASSERT_TRUE(FSlateTesting::Click(Control(TEXT("Library.Sync")).ToSharedRef()));
	EXPECT_EQ(Notes.Num(), 1);
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "1 of 1 assets shown");
}

TEST_F(FLibraryTabTest, TheFilterPassKeepsWordsKindsChipsAndSort)
{
	// Walnut is the one record with dimensions, 0.2 m each way, which put it in the size
	// \"small\". It shares the material wood with Brick, so the size chip is what tells them apart
	// in the last case.
	FTeskuAssetModel Walnut = Model(TEXT("w"), TEXT("walnut"), TEXT("Table"));
	Walnut.Enrichment = Json(R"({"materials": [{"material_class": "wood"}], "dimensions": {"width_meters": 0.2, "depth_meters": 0.2, "height_meters": 0.2}})");
	FTeskuAssetModel Apple = Model(TEXT("a"), TEXT("Apple"), TEXT("Food"));
	FTeskuAssetModel Apple2 = Model(TEXT("b"), TEXT("apple"), TEXT("Food"));
	FTeskuAssetModel Brick = Model(TEXT("c"), TEXT("Brick"), TEXT(""));
	Brick.Enrichment = Json(R"({"materials": [{"material_class": "metal"}, {"material_class": "wood"}]})");
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Walnut, Apple, Apple2, Brick})});
	// Kinds are noted apart from the records. Marking c makes Brick the 2D tile, and the three
	// left unmarked count as models.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("c"), true}});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	// Under the Newest sort the tiles come in the order the records were cached, which is the
	// order the other expectations are read against.
	EXPECT_EQ(Names(), "walnut Apple apple Brick");
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "4 of 4 assets shown");

	struct FCase
	{
		const char* What;
		const TCHAR* Words;
		ETeskuLibraryKindFilter Kind;
		// Facet and value pairs to switch on for the case. Values of one facet widen the result,
		// while different facets narrow it.
		TArray<TPair<const TCHAR*, const TCHAR*>> Chips;
		ETeskuLibrarySort Sort;
		const char* Expected;
	};
	// Worked through: wood fits walnut and Brick, metal fits Brick alone. Either material
	// therefore gives both, where requiring both would give only Brick. Wood with size small gives
	// walnut, because Brick has no dimensions. In the words case the blanks fall away, leaving
	// \"apple\" and \"app\", and each must be found without regard to case.
	const FCase Cases[] = {
		{"by name, equal names in service order", TEXT(""), ETeskuLibraryKindFilter::All, {}, ETeskuLibrarySort::Name, "Apple apple Brick walnut"},
		{"two words with blanks", TEXT("  APPLE   app "), ETeskuLibraryKindFilter::All, {}, ETeskuLibrarySort::Newest, "Apple apple"},
		{"3D only", TEXT(""), ETeskuLibraryKindFilter::Models, {}, ETeskuLibrarySort::Newest, "walnut Apple apple"},
		{"2D only", TEXT(""), ETeskuLibraryKindFilter::Materials, {}, ETeskuLibrarySort::Newest, "Brick"},
		{"either material", TEXT(""), ETeskuLibraryKindFilter::All, {{TEXT("material"), TEXT("wood")}, {TEXT("material"), TEXT("metal")}},
			ETeskuLibrarySort::Newest, "walnut Brick"},
		{"and a size", TEXT(""), ETeskuLibraryKindFilter::All, {{TEXT("material"), TEXT("wood")}, {TEXT("size"), TEXT("small")}},
			ETeskuLibrarySort::Newest, "walnut"},
	};
	for (const FCase& Case : Cases)
	{
		Filter(Case.Words);
		ASSERT_TRUE(Press(Case.Kind == ETeskuLibraryKindFilter::All ? TEXT("Library.Kind.All")
				: Case.Kind == ETeskuLibraryKindFilter::Models ? TEXT("Library.Kind.Models") : TEXT("Library.Kind.Materials")));
		ASSERT_TRUE(Press(Case.Sort == ETeskuLibrarySort::Name ? TEXT("Library.Sort.Name") : TEXT("Library.Sort.Newest")));
		for (const auto& Chip : Case.Chips) { Built->ToggleFacetValue(Chip.Key, Chip.Value); }
		EXPECT_EQ(Names(), Case.Expected) << Case.What;
		// Toggling the same values a second time turns them off. Chips stay on across changes of
		// words, kind and sort, so without this the next case would still be filtered by them.
		for (const auto& Chip : Case.Chips) { Built->ToggleFacetValue(Chip.Key, Chip.Value); }
	}
	EXPECT_EQ(SentText(), "") << "filtering talks to nobody";

	// A chosen value the next project lacks stays on, at 0, and shows nothing until it is cleared.
	Filter(TEXT(""));
	// The record's category is \"Table\" but the chip is toggled as \"table\": facet values are
	// kept in lower case, and the chip's tag below uses the same form.
	Built->ToggleFacetValue(TEXT("category"), TEXT("table"));
	EXPECT_EQ(Names(), "walnut");
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {}), ProjectOf(TEXT("p2"), TEXT("Other"), {Model(TEXT("z"), TEXT("Zebra"), TEXT("Animal"))})});
	OpenNow("p2");
	Frame();
	EXPECT_EQ(Names(), "");
	EXPECT_TRUE(Control(TEXT("Library.Chip.category.table")).IsValid());
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "0 of 1 assets shown");
}
// Types into one box step by step, so each result may be derived from the one before. The expected
// lists stay in the cached order throughout, also when hidden tiles come back.
TEST_F(FLibraryTabTest, KeystrokesNarrowAndWidenTheListInItsOrderAndKeepTheTilesStillShown)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("w"), TEXT("Oak Chair")), Model(TEXT("x"), TEXT("Rusty Mug")),
		Model(TEXT("y"), TEXT("ÖLKANNE Oak")), Model(TEXT("z"), TEXT("Stone oak")), Model(TEXT("v"), TEXT("oaken Crate"))})});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	const TSharedRef<SWidget> Box = Control(TEXT("Library.Search")).ToSharedRef();
	// The row widget is fetched before any typing and compared at the end. Oak Chair matches every
	// stroke, so its row must be the same object, not an equal new one.
	const TSharedPtr<ITableRow> ChairRow = Built->GetTileView()->WidgetFromItem(TileOf(TEXT("w")));
	ASSERT_TRUE(ChairRow.IsValid());

	struct FStroke
	{
		const TCHAR* Typed;
		const char* Expected;
	};
	// Each stroke adds to the text already in the box: \"o\", \"oA\", \"oAk\", \"oAk \", \"oAk
	// c\". The trailing blank adds no word and changes nothing. The \"c\" starts a second word,
	// which ÖLKANNE Oak and Stone oak lack. A null entry stands for two backspaces.
	const FStroke Strokes[] = {
		{TEXT("o"), "Oak Chair ÖLKANNE Oak Stone oak oaken Crate"},
		{TEXT("A"), "Oak Chair ÖLKANNE Oak Stone oak oaken Crate"},
		{TEXT("k"), "Oak Chair ÖLKANNE Oak Stone oak oaken Crate"},
		{TEXT(" "), "Oak Chair ÖLKANNE Oak Stone oak oaken Crate"},
		{TEXT("c"), "Oak Chair oaken Crate"},
		{nullptr, "Oak Chair ÖLKANNE Oak Stone oak oaken Crate"},
	};
	for (const FStroke& Stroke : Strokes)
	{
		if (Stroke.Typed) { ASSERT_TRUE(FSlateTesting::TypeText(Box, Stroke.Typed)); }
		else
		{
			// The two presses take away the \"c\" and the blank, leaving \"oAk\". The tiles hidden
			// by \"c\" must return to their own places, with ÖLKANNE Oak second, and not be added
			// at the end.
			ASSERT_TRUE(FSlateTesting::PressKey(Box, EKeys::BackSpace));
			ASSERT_TRUE(FSlateTesting::PressKey(Box, EKeys::BackSpace));
		}
		Frame();
		EXPECT_EQ(Names(), Stroke.Expected) << Utf8(Stroke.Typed ? Stroke.Typed : TEXT("two back"));
	}
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "4 of 5 assets shown");
	EXPECT_EQ(Built->GetTileView()->WidgetFromItem(TileOf(TEXT("w"))), ChairRow) << "a tile shown all along keeps its row";

	ASSERT_TRUE(Press(TEXT("Library.Sort.Name")));
	// Case is ignored in the name order: \"Oak Chair\" comes before \"oaken Crate\" because the
	// blank sorts before \"e\", and \"Ö\" sorts after the ASCII letters.
	EXPECT_EQ(Names(), "Oak Chair oaken Crate Stone oak ÖLKANNE Oak");
	Filter(TEXT("ö"));
	EXPECT_EQ(Names(), "ÖLKANNE Oak") << "a letter beyond ASCII matches without case too";
	Filter(TEXT(""));
	EXPECT_EQ(Names(), "Oak Chair oaken Crate Rusty Mug Stone oak ÖLKANNE Oak");
	ASSERT_TRUE(Press(TEXT("Library.Sort.Newest")));
	EXPECT_EQ(Names(), "Oak Chair Rusty Mug ÖLKANNE Oak Stone oak oaken Crate");
}

// After every step three things must agree with a filter worked out from scratch: the names shown,
// each tile's place among them, and the chip counts. The state carries over from step to step, so
// a shortcut that reuses the last result would be caught where it isn't valid.
TEST_F(FLibraryTabTest, EachFilterStepShowsCountsAndNumbersWhatItsWordsKindAndChipsAloneGive)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a"), TEXT("Oak Chair"), TEXT("Seating")), Model(TEXT("b"), TEXT("Ok Lake"), TEXT("Scenery")),
		Model(TEXT("c"), TEXT("oaken Crate"), TEXT("Storage")), Model(TEXT("d"), TEXT("Rusty Mug"), TEXT("Kitchen")), Model(TEXT("e"), TEXT("Stone oak"), TEXT("Scenery"))})});
	FTeskuLibraryService::Get().NoteKinds({{TEXT("c"), true}});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	// The category chips as drawn (their tips carry the counts; a lone value draws none), and every tile's place among the shown ones.
	auto Chips = [this]()
	{
		FString Out;
		for (const FTeskuTaggedWidget& Chip : TeskuUi::CollectTagged(Control(TEXT("Library.Chip")).ToSharedRef(), TEXT("Library.Chip.category.")))
		{
			Out += (Out.IsEmpty() ? TEXT("") : TEXT(", ")) + Chip.Widget->GetToolTipText().ToString();
		}
		return Utf8(Out);
	};
	// Walks all tiles, not just the shown ones. A tile that is filtered out must have -1 as its
	// place, so a stale index from an earlier step shows up here.
	auto Places = [&Built]()
	{
		FString Out;
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : Built->GetAllTiles()) { Out += FString::Printf(TEXT("%s%s=%d"), Out.IsEmpty() ? TEXT("") : TEXT(" "), *Tile->Id, Tile->ViewIndex); }
		return Utf8(Out);
	};

	struct FStep
	{
		const char* What;
		// The complete text of the box for this step, not an addition to the previous one.
		const TCHAR* Words;
		/** A category chip toggled after the words, or none. */
		const TCHAR* Chip;
		const TCHAR* Kind;
		const char* Names;
		const char* Places;
		const char* Chips;
	};
	// \"o ak\" is longer than \"oak\" yet finds more: Ok Lake has \"o\" in Ok and \"ak\" in Lake,
	// but no \"oak\". Reusing the result of \"oak\" would lose it. With the scenery chip on,
	// Seating and Storage keep their counts, as a facet's counts leave out its own chips. Equal
	// counts are ordered by name, after larger ones.
	const FStep Steps[] = {
		{"a first letter", TEXT("o"), nullptr, TEXT("Library.Kind.All"), "Oak Chair Ok Lake oaken Crate Stone oak", "a=0 b=1 c=2 d=-1 e=3",
			"Category: Scenery (2 assets), Category: Seating (1 assets), Category: Storage (1 assets)"},
		{"more of the word", TEXT("oak"), nullptr, TEXT("Library.Kind.All"), "Oak Chair oaken Crate Stone oak", "a=0 b=-1 c=1 d=-1 e=2",
			"Category: Scenery (1 assets), Category: Seating (1 assets), Category: Storage (1 assets)"},
		{"the word split in two finds what the whole one hid", TEXT("o ak"), nullptr, TEXT("Library.Kind.All"), "Oak Chair Ok Lake oaken Crate Stone oak",
			"a=0 b=1 c=2 d=-1 e=3", "Category: Scenery (2 assets), Category: Seating (1 assets), Category: Storage (1 assets)"},
		{"a chip on", TEXT("o ak"), TEXT("scenery"), TEXT("Library.Kind.All"), "Ok Lake Stone oak", "a=-1 b=0 c=-1 d=-1 e=1",
			"Category: Scenery (2 assets), Category: Seating (1 assets), Category: Storage (1 assets)"},
		{"a longer word under the chip", TEXT("o ake"), nullptr, TEXT("Library.Kind.All"), "Ok Lake", "a=-1 b=0 c=-1 d=-1 e=-1",
			"Category: Scenery (1 assets), Category: Storage (1 assets)"},
		{"the chip off again", TEXT("o ake"), TEXT("scenery"), TEXT("Library.Kind.All"), "Ok Lake oaken Crate", "a=-1 b=0 c=1 d=-1 e=-1",
			"Category: Scenery (1 assets), Category: Storage (1 assets)"},
		{"models only", TEXT("o ake"), nullptr, TEXT("Library.Kind.Models"), "Ok Lake", "a=-1 b=0 c=-1 d=-1 e=-1", ""},
		{"a word more under the kind", TEXT("o ake l"), nullptr, TEXT("Library.Kind.Models"), "Ok Lake", "a=-1 b=0 c=-1 d=-1 e=-1", ""},
		{"every kind again", TEXT("o ake l"), nullptr, TEXT("Library.Kind.All"), "Ok Lake", "a=-1 b=0 c=-1 d=-1 e=-1", ""},
		{"no words", TEXT(""), nullptr, TEXT("Library.Kind.All"), "Oak Chair Ok Lake oaken Crate Rusty Mug Stone oak", "a=0 b=1 c=2 d=3 e=4",
			"Category: Scenery (2 assets), Category: Kitchen (1 assets), Category: Seating (1 assets), Category: Storage (1 assets)"},
	};
	for (const FStep& Step : Steps)
	{
		Filter(Step.Words);
		// A chip stays on until a later step toggles it again. The step with the longer word names
		// no chip, yet still runs under scenery.
		if (Step.Chip) { Built->ToggleFacetValue(TEXT("category"), Step.Chip); }
		ASSERT_TRUE(Press(Step.Kind));
		Frame();
		EXPECT_EQ(Names(), Step.Names) << Step.What;
		EXPECT_EQ(Places(), Step.Places) << Step.What;
		EXPECT_EQ(Chips(), Step.Chips) << Step.What;
	}
	// Another sort moves every shown tile; a word then narrows in that order.
	ASSERT_TRUE(Press(TEXT("Library.Sort.Name")));
	EXPECT_EQ(Names(), "Oak Chair oaken Crate Ok Lake Rusty Mug Stone oak");
	// By name \"oaken Crate\" comes before \"Ok Lake\", since \"a\" sorts before \"k\", so c takes
	// place 1 and b place 2. The word \"o\" then hides d, which moves e from 4 to 3.
	EXPECT_EQ(Places(), "a=0 b=2 c=1 d=3 e=4");
	Filter(TEXT("o"));
	EXPECT_EQ(Names(), "Oak Chair oaken Crate Ok Lake Stone oak");
	EXPECT_EQ(Places(), "a=0 b=2 c=1 d=-1 e=3");
}

// Eight records go in and three tiles come out. Four are counted as hidden. The remaining one, n1,
// has no package and isn't a material, so it gets neither a tile nor a place in the count.
TEST_F(FLibraryTabTest, TheRebuildListsMintedAssetsOncePerLibraryAssetWithTheirLooksAndUpdates)
{
	FTeskuAssetModel Unminted = Model(TEXT("u1"), TEXT("Unminted"));
	Unminted.EnrichedStatus = TEXT("pending");
	FTeskuAssetModel NoUsd = Model(TEXT("n1"), TEXT("No package"));
	NoUsd.bHasUsd = false;
	FTeskuAssetModel Old = Model(TEXT("v1"), TEXT("Stool"));
	FTeskuAssetModel New = Model(TEXT("v2"), TEXT("Stool v2"));
	// A shared library asset id is what makes two records versions of one asset. The creation
	// dates below decide which of them is the newer.
	Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
	Old.CreatedAt = FDateTime(2025, 1, 1);
	New.CreatedAt = FDateTime(2025, 2, 1);
	FTeskuAssetModel Chair = Model(TEXT("c1"), TEXT("Chair"));
	FTeskuAssetModel Red = Model(TEXT("c2"), TEXT("Chair red"));
	FTeskuAssetModel Blue = Model(TEXT("c3"), TEXT("Chair blue"));
	FTeskuAssetModel Cloth = Model(TEXT("m1"), TEXT("Cloth"));
	Cloth.bHasUsd = false;
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {New, Unminted, NoUsd, Red, Old, Chair, Blue, Cloth})});
	// Cloth has no package, just like n1. Being noted as a material is what earns it a tile, so
	// this has to happen before the tab is built.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("m1"), true}});
	// The chair's mesh carries its two looks; the older stool is the one imported here.
	UStaticMesh* ChairMesh = SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("c1"), TEXT("Chair"));
	UTeskuAssetUserData* ChairRecord = ChairMesh->GetAssetUserData<UTeskuAssetUserData>();
	for (const TCHAR* LookId : {TEXT("c2"), TEXT("c3")})
	{
		FTeskuLook& Look = ChairRecord->Looks.AddDefaulted_GetRef();
		Look.Name = LookId;
		Look.PbrAssetId = LookId;
	}
	// The looks were added after SavedMesh had already saved the mesh. The tags are written and
	// the mesh is saved once more, so that the scan below can find it under c2 and c3 as well.
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(ChairMesh));
	ASSERT_TRUE(Save(ChairMesh));
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("v1"), TEXT("Stool"));
	TMap<FString, FString> Imported;
	TSet<FString> Primary;
	STeskuLibrary::FindImportedLibraryAssets(Imported, &Primary);
	// The id is looked up as \"C3\" although the record says \"c3\": FString keys in a TMap are
	// compared without case. The primary set differs from the map in that it holds a mesh's own id
	// but not those of its looks.
	EXPECT_EQ(Utf8(Imported.FindRef(TEXT("C3"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair") << "a look's id finds its mesh";
	EXPECT_TRUE(Primary.Contains(TEXT("v1")));
	EXPECT_FALSE(Primary.Contains(TEXT("c2")));

	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	// The chair stands where its first look was; the stool is the imported older version.
	EXPECT_EQ(Names(), "Chair Stool Cloth");
	EXPECT_EQ(Built->GetHiddenCount(), 4) << "the unminted one, the newer stool, and the chair's two looks";
	EXPECT_EQ(Built->GetUpdateCount(), 1);
	const TSharedPtr<FTeskuLibraryTile> Merged = Built->GetVisibleTiles()[0];
	EXPECT_EQ(Utf8(FString::Join(Merged->LookNames, TEXT(","))), "Chair red,Chair blue");
	// The imported v1 stays on show although v2 is newer. The newer version is kept as an id on
	// the old tile, which is also what makes the update count 1.
	EXPECT_EQ(Utf8(Built->GetVisibleTiles()[1]->NewerAssetId), "v2");
	EXPECT_TRUE(Built->GetVisibleTiles()[2]->bMaterial);
	EXPECT_EQ(Utf8(Built->StatusText().ToString()), "3 of 3 assets shown (4 not minted or older versions hidden)");

	// The selection survives a rebuild, except for what was just imported.
	Built->GetTileView()->SetItemSelection(Built->GetVisibleTiles()[0], true);
	Built->GetTileView()->SetItemSelection(Built->GetVisibleTiles()[2], true);
	// The notice names m1 as just imported. Chair and Cloth were both selected, so after the
	// rebuild c1 alone must remain.
	FTeskuLibraryService::Get().OnAssetImported.Broadcast(TEXT("m1"));
	Built->RebuildTiles();
	EXPECT_EQ(Utf8(FString::Join(Built->SelectedAssetIds(), TEXT(" "))), "c1");
}

namespace
{
	/** Which of a tab's tiles a rebuild made again: the tiles are remembered, then compared by object. */
	struct FTileWatch
	{
		explicit FTileWatch(const TSharedRef<STeskuLibrary>& InBuilt) : Built(InBuilt) {}

		void Remember()
		{
			Before.Reset();
			for (const TSharedPtr<FTeskuLibraryTile>& Tile : Built->GetAllTiles()) { Before.Add(Tile->Id, Tile); }
		}

		/** The ids whose tile is another object than before, in the tiles' order. */
		std::string Remade() const
		{
			FString Ids;
			for (const TSharedPtr<FTeskuLibraryTile>& Tile : Built->GetAllTiles())
			{
				// FindRef gives null for an id that wasn't remembered, so a tile that newly
				// appears is reported as remade. A tile that has gone isn't reported, since the
				// loop goes over the present tiles.
				if (Before.FindRef(Tile->Id) != Tile) { Ids += (Ids.IsEmpty() ? TEXT("") : TEXT(" ")) + Tile->Id; }
			}
			return Utf8(Ids);
		}

		TSharedRef<STeskuLibrary> Built;
		// Holds the old tiles by shared pointer, not by address. They stay alive until the next
		// Remember, so a new tile can't be given the memory of an old one and pass for the same
		// object.
		TMap<FString, TSharedPtr<FTeskuLibraryTile>> Before;
	};
}

// Remember has to come before each change, because some changes rebuild the tiles by themselves
// through a notice. Remembering afterwards would compare the new tiles with themselves.
TEST_F(FLibraryTabTest, ARebuildMakesAgainOnlyTheTilesWhoseAssetOrStateChanged)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Table")), Model(TEXT("a3"), TEXT("Lamp")),
		Model(TEXT("a4"), TEXT("Rug"))})});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	FTileWatch Watch(Built);
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();

	Watch.Remember();
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "") << "nothing changed";

	Watch.Remember();
	ASSERT_TRUE(Library.SetFavourite(TEXT("a2"), true));
	EXPECT_EQ(Watch.Remade(), "a2") << "the star's change notice rebuilt the tiles";
	EXPECT_TRUE(Built->GetAllTiles()[1]->bFavourite);

	Watch.Remember();
	const FString Thumbnails = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*Thumbnails, true);
	// Writing the picture sends no notice. The rebuild that picks it up is the one set off by
	// NoteKinds on the next line, which is why both a3 and a4 are reported together.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("png"), *FPaths::Combine(Thumbnails, TEXT("a3.png"))));
	Library.NoteKinds({{TEXT("a4"), true}});
	EXPECT_EQ(Watch.Remade(), "a3 a4") << "a picture arrived for one, the other is a material";
	EXPECT_EQ(Utf8(FPaths::GetCleanFilename(Built->GetAllTiles()[2]->ThumbnailPath)), "a3.png");
	EXPECT_TRUE(Built->GetAllTiles()[3]->bMaterial);

	Watch.Remember();
	// A reference into the cache's own array, so the edits below change the record in place and
	// send no notice; RebuildTiles must be called by hand. It names slot 0, not the record, and
	// must not be used once the array is reordered or resized further down.
	FTeskuAssetModel& Chair = Library.GetCache().Projects[0].Assets[0];
	// Comparing FStrings with == ignores case and would see no difference between \"Chair\" and
	// \"CHAIR\". The check for changes therefore has to compare with case.
	Chair.Name = TEXT("CHAIR");
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "a1") << "a name that differs only in case is a change";
	EXPECT_EQ(Utf8(Built->GetAllTiles()[0]->Name), "CHAIR");
	Watch.Remember();
	Chair.SearchText = TEXT("chair wood");
	Chair.Category = TEXT("seating");
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "a1");
	EXPECT_EQ(Utf8(Built->GetAllTiles()[0]->Category), "seating");
	// The tile's search text is its name in lower case followed by the record's own: \"chair\" and
	// then \"chair wood\".
	EXPECT_EQ(Utf8(Built->GetAllTiles()[0]->SearchText), "chair chair wood");
	EXPECT_EQ(Utf8(FString::Join(Built->GetAllTiles()[0]->Facets->FindRef(TEXT("category")), TEXT(","))), "seating") << "and its chips with it";

	// Another order takes the same tiles; a record that is gone takes its tile with it.
	Watch.Remember();
	TArray<FTeskuAssetModel>& Assets = Library.GetCache().Projects[0].Assets;
	// The swap turns a1 a2 a3 a4 into a4 a2 a3 a1, and removing index 1 takes out a2. That leaves
	// Rug, Lamp, CHAIR, each with the tile object it already had.
	Swap(Assets[0], Assets[3]);
	Assets.RemoveAt(1);
	Built->RebuildTiles();
	EXPECT_EQ(Names(), "Rug Lamp CHAIR");
	EXPECT_EQ(Watch.Remade(), "");
	Assets.Add(Model(TEXT("a2"), TEXT("Table")));
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "a2") << "made again once its record came back";
}

namespace
{
	/** Everything a browse tile shows or is found by, one line per tile in the tiles' order. */
	std::string DescribeTiles(const TArray<TSharedPtr<FTeskuLibraryTile>>& Tiles)
	{
		FString Out;
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : Tiles)
		{
			TArray<FString> Facets;
			// Facets are written in the map's own order, not sorted, so two tiles with equal
			// values added in another order would read as different.
			for (const TPair<FString, TArray<FString>>& Facet : *Tile->Facets) { Facets.Add(Facet.Key + TEXT("=") + FString::Join(Facet.Value, TEXT(","))); }
			// A flag prints its letter when set and a dash when not, so the columns keep their
			// places. The thumbnail is cut to its file name, and the place in the filtered view is
			// left out, so the text describes the tile and not the current filter.
			Out += FString::Printf(TEXT("%d %s '%s' [%s] %s%s%s%s%s%s thumb=%s looks=%s newer=%s find='%s' {%s}\n"), Tile->Order, *Tile->Id, *Tile->Name, *Tile->Category,
				Tile->bMinted ? TEXT("m") : TEXT("-"), Tile->bPending ? TEXT("p") : TEXT("-"), Tile->bDownloaded ? TEXT("d") : TEXT("-"),
				Tile->bMaterial ? TEXT("M") : TEXT("-"), Tile->bListed ? TEXT("l") : TEXT("-"), Tile->bFavourite ? TEXT("f") : TEXT("-"),
				*FPaths::GetCleanFilename(Tile->ThumbnailPath), *FString::Join(Tile->LookNames, TEXT(",")), *Tile->NewerAssetId, *Tile->SearchText,
				*FString::Join(Facets, TEXT(";")));
		}
		return Utf8(Out);
	}
}

TEST_F(FLibraryTabTest, TilesOfTheSameChipFactsShareTheirValuesAndFactsThatOnlyJoinAlikeDoNot)
{
	struct FCase
	{
		const TCHAR* Id;
		const TCHAR* Category;
		const char* Enrichment;
		const char* Facets;
	};
	// The pairs are chosen to trip a careless key. In a and b \"small\" is once a category and
	// once a size. In c and d \"wood\" and \"metal\" run together into \"woodmetal\". In a and f
	// the category is equal but the kind isn't. Only a with g and c with e are truly alike.
	const FCase Cases[] = {
		{TEXT("a"), TEXT("small"), nullptr, "category=small;sim_ready=sim_ready"},
		{TEXT("b"), TEXT(""), R"({"dimensions": {"width_meters": 0.2, "depth_meters": 0.2, "height_meters": 0.2}})", "size=small;sim_ready=sim_ready"},
		{TEXT("c"), TEXT(""), R"({"materials": [{"material_class": "wood"}, {"material_class": "metal"}]})", "material=wood,metal;sim_ready=sim_ready"},
		{TEXT("d"), TEXT(""), R"({"materials": [{"material_class": "woodmetal"}]})", "material=woodmetal;sim_ready=sim_ready"},
		{TEXT("e"), TEXT(""), R"({"materials": [{"material_class": "wood"}, {"material_class": "metal"}]})", "material=wood,metal;sim_ready=sim_ready"},
		{TEXT("f"), TEXT("small"), nullptr, "category=small;sim_ready=material"},
		{TEXT("g"), TEXT("small"), nullptr, "category=small;sim_ready=sim_ready"},
	};
	TArray<FTeskuAssetModel> Assets;
	for (const FCase& Case : Cases)
	{
		// The reference from Add_GetRef is good until the array grows again, so the enrichment is
		// set before the next round.
		FTeskuAssetModel& Made = Assets.Add_GetRef(Model(Case.Id, Case.Id, Case.Category));
		if (Case.Enrichment) { Made.Enrichment = Json(Case.Enrichment); }
	}
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), Assets)});
	FTeskuLibraryService::Get().NoteKinds({{TEXT("f"), true}});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	ASSERT_EQ(Built->GetAllTiles().Num(), UE_ARRAY_COUNT(Cases));
	TMap<FString, const FTeskuFacetValues*> Shared;
	for (int32 Index = 0; Index < UE_ARRAY_COUNT(Cases); ++Index)
	{
		const FTeskuLibraryTile& Tile = *Built->GetAllTiles()[Index];
		ASSERT_TRUE(Tile.Facets.IsValid()) << Utf8(Tile.Id);
		TArray<FString> Facets;
		for (const TPair<FString, TArray<FString>>& Facet : *Tile.Facets) { Facets.Add(Facet.Key + TEXT("=") + FString::Join(Facet.Value, TEXT(","))); }
		EXPECT_EQ(Utf8(FString::Join(Facets, TEXT(";"))), Cases[Index].Facets) << Utf8(Tile.Id);
		// FindOrAdd keeps the pointer of the first tile seen with these facts, so later tiles are
		// compared with that one. Wrong sharing between different facts is caught by the text
		// check above, as one set of values can't read as two different texts.
		const FTeskuFacetValues*& First = Shared.FindOrAdd(UTF8_TO_TCHAR(Cases[Index].Facets), Tile.Facets.Get());
		EXPECT_EQ(First, Tile.Facets.Get()) << Utf8(Tile.Id) << " shares the values of the first tile with the same facts, and only those";
	}
	// Seven tiles with two pairs alike leave five different sets of values.
	EXPECT_EQ(Shared.Num(), 5);
	FString Chips;
	for (const FTeskuTaggedWidget& Chip : TeskuUi::CollectTagged(Control(TEXT("Library.Chip")).ToSharedRef(), TEXT("Library.Chip.")))
	{
		// Other tagged widgets may sit under the same prefix, so the check boxes alone are read.
		// Metal and Wood count 2 each, from c and e. Sim ready counts 6, which is the seven tiles
		// without f.
		if (Chip.Widget->GetTypeAsString() == TEXT("SCheckBox")) { Chips += (Chips.IsEmpty() ? TEXT("") : TEXT(", ")) + Chip.Widget->GetToolTipText().ToString(); }
	}
	EXPECT_EQ(Utf8(Chips), "Material: Metal (2 assets), Material: Wood (2 assets), Material: Woodmetal (1 assets), Sim-ready: Sim ready (6 assets), Sim-ready: Material (1 assets)")
		<< "the counts over shared values (a lone category or size draws no chips)";
}

TEST_F(FLibraryTabTest, RebuildsOfAViewTakeBackUnchangedTilesAndShowWhatANewTabShows)
{
	// All over a project with two versions of one library asset; the view's rows are written again
	// only when it is rebuilt, and a rebuild between changes must still show what a new tab shows.
	FTeskuAssetModel Old = Model(TEXT("v1"), TEXT("Stool"), TEXT("seating"));
	FTeskuAssetModel New = Model(TEXT("v2"), TEXT("Stool v2"), TEXT("seating"));
	Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
	Old.CreatedAt = FDateTime(2025, 1, 1);
	New.CreatedAt = FDateTime(2025, 2, 1);
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Old, Model(TEXT("a2"), TEXT("Table")), New,
		Model(TEXT("a3"), TEXT("Lamp"))})});
	OpenNow("__all__");
	const TSharedRef<STeskuLibrary> Built = Build();
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	FTileWatch Watch(Built);
	// A new tab has no earlier tiles to take back, so what it lists from the same service state is
	// the measure. Comparing descriptions instead of objects allows the tiles to differ as long as
	// they show the same.
	const auto ExpectAsANewTab = [&Built](const char* What)
	{
		const TSharedRef<STeskuLibrary> Fresh = SNew(STeskuLibrary);
		EXPECT_EQ(DescribeTiles(Built->GetAllTiles()), DescribeTiles(Fresh->GetAllTiles())) << What;
		EXPECT_EQ(Built->GetHiddenCount(), Fresh->GetHiddenCount()) << What;
	};
	// Neither stool is imported here, so the newer version is shown and the older one hidden, and
	// the tile stands at the newer record's place.
	EXPECT_EQ(Names(), "Chair Table Stool v2 Lamp");
	ExpectAsANewTab("as built");

	Watch.Remember();
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "") << "nothing changed";
	ExpectAsANewTab("nothing changed");

	// The view's rows are as they were; what the service knows beside them changed.
	Watch.Remember();
	ASSERT_TRUE(Library.SetFavourite(TEXT("a2"), true));
	Built->RebuildTiles();
	const FString Thumbnails = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*Thumbnails, true);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("png"), *FPaths::Combine(Thumbnails, TEXT("a1.png"))));
	// The thumbnails folder is looked at again once its index is old enough.
	UE::Testing::AdvanceMonotonicClock(FTeskuLibraryService::ThumbIndexMaxAgeSeconds + 1.0);
	Library.NoteKinds({{TEXT("a3"), true}});
	Built->RebuildTiles();
	EXPECT_EQ(Watch.Remade(), "a1 a2 a3") << "a picture, a star and a kind";
	ExpectAsANewTab("state changed beside the rows");

	// The records changed and the view was built again: a renamed one, and the newer stool now
	// another library asset, so both stools show.
	Watch.Remember();
	TArray<FTeskuAssetModel>& Assets = Library.GetCache().Projects[0].Assets;
	// Slot 2 is the table and slot 3 the newer stool. Giving the latter a library asset id of its
	// own ends the pairing, so v1 gets a tile it didn't have before.
	Assets[2].Name = TEXT("TABLE");
	Assets[3].LibraryAssetId = TEXT("lib-stool-2");
	// The All view holds rows made from the records earlier. Editing the records doesn't touch
	// those rows, so they must be invalidated before the rebuild or the tab would go on showing
	// the old ones.
	Library.InvalidateViews();
	Built->RebuildTiles();
	EXPECT_EQ(Names(), "Chair Stool TABLE Stool v2 Lamp");
	EXPECT_EQ(Watch.Remade(), "v1 a2") << "the stool that was hidden is new, the table renamed";
	ExpectAsANewTab("the view built again over changed records");

	// Another order, with nothing else changed, takes the same tiles.
	Watch.Remember();
	Swap(Assets[0], Assets[4]);
	Library.InvalidateViews();
	Built->RebuildTiles();
	EXPECT_EQ(Names(), "Lamp Stool TABLE Stool v2 Chair");
	EXPECT_EQ(Watch.Remade(), "");
	ExpectAsANewTab("another order");
}

TEST_F(FLibraryTabTest, ARebuildShowsWhatChangedUnderTheFilterAndKeepsTheListWhenNothingDid)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair"), TEXT("seat")), Model(TEXT("a2"), TEXT("Table"), TEXT("desk")),
		Model(TEXT("a3"), TEXT("Lamp"), TEXT("light")), Model(TEXT("a4"), TEXT("Rug"), TEXT("floor"))})});
	OpenNow("p1");
	const TSharedRef<STeskuLibrary> Built = Build();
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// The return type has to be spelled out: without it the lambda would return a copy of the
	// array and the steps would edit that. Fetching the array on each call also avoids holding on
	// to a reference across the steps.
	const auto Records = [&Library]() -> TArray<FTeskuAssetModel>& { return Library.GetCache().Projects[0].Assets; };
	// Each step changes a record in place (no notice) or the filter, then the tab rebuilds; the steps build on each other.
	const struct
	{
		const char* What;
		// It returns void, which ASSERT_TRUE needs. A failed assertion in a step leaves this
		// function only, and the loop goes on to its checks.
		TFunction<void()> Change;
		const char* Shown;
		// Whether the explicit rebuild must leave the shown list as it was. The lists are compared
		// by tile object and order, so one remade tile is enough to make this false.
		bool bSameList;
	} Steps[] = {
		{"nothing changed", [] {}, "Chair Table Lamp Rug", true},
		{"a name", [&Records] { Records()[2].Name = TEXT("Tall lamp"); }, "Chair Table Tall lamp Rug", false},
		{"words, then a name that meets them", [this, &Records] { Filter(TEXT("ta")); Records()[0].Name = TEXT("Chair tall"); },
			"Chair tall Table Tall lamp", false},
		{"by name, then a name that moves its tile", [this, &Records] { ASSERT_TRUE(Press(TEXT("Library.Sort.Name"))); Records()[1].Name = TEXT("Atable"); },
			"Atable Chair tall Tall lamp", false},
		{"nothing changed under words and sort", [] {}, "Atable Chair tall Tall lamp", true},
		// The kinds' change notice has rebuilt the tab already.
		{"3D only, then one is a material", [this, &Library] { ASSERT_TRUE(Press(TEXT("Library.Kind.Models"))); Library.NoteKinds({{TEXT("a2"), true}}); },
			"Chair tall Tall lamp", true},
		{"a chip on, then a category that meets it", [this, &Built, &Records]
			{
				// Clears the words and the kind left by earlier steps, but the sort by name stays,
				// which is why Rug comes before Tall lamp. The category is set as \"Light\" and
				// must still meet the chip \"light\".
				Filter(TEXT(""));
				ASSERT_TRUE(Press(TEXT("Library.Kind.All")));
				Built->ToggleFacetValue(TEXT("category"), TEXT("light"));
				Records()[3].Category = TEXT("Light");
			}, "Rug Tall lamp", false},
		{"a record gone", [&Records] { Records().RemoveAt(2); }, "Rug", false},
		{"nothing changed under a chip", [] {}, "Rug", true},
	};
	for (const auto& Step : Steps)
	{
		Step.Change();
		// A copy, taken after the change and before the rebuild. Where a notice has already
		// rebuilt the tab, as with NoteKinds, the copy holds the new list, and the explicit
		// rebuild is then expected to keep it.
		const TArray<TSharedPtr<FTeskuLibraryTile>> Before = Built->GetVisibleTiles();
		Built->RebuildTiles();
		Frame();
		EXPECT_EQ(Names(), Step.Shown) << Step.What;
		EXPECT_EQ(Built->GetVisibleTiles() == Before, Step.bSameList) << Step.What;
		for (int32 Index = 0; Index < Built->GetVisibleTiles().Num(); ++Index)
		{
			// For a shown tile the stored place must equal its position in the list, also when the
			// rebuild kept the list and had nothing to filter.
			EXPECT_EQ(Built->GetVisibleTiles()[Index]->ViewIndex, Index) << Step.What;
		}
		EXPECT_EQ(Utf8(Built->StatusText().ToString()), Utf8(FString::Printf(TEXT("%d of %d assets shown"), Built->GetVisibleTiles().Num(), Records().Num())))
			<< Step.What;
	}
}

TEST_F(FLibraryTabTest, TheImportedScanLooksUnderTheRootImportsGoTo)
{
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("v1"), TEXT("Stool"));
	SavedMesh(TEXT("/Game/Art/Lamp/SM_Lamp"), TEXT("a1"), TEXT("Lamp"));
	// The default object is shared by the whole process, so the content root is saved and put back
	// at the end. The loop uses EXPECT throughout, so a failing case still reaches that line.
	UTeskuProjectSettings& Settings = *GetMutableDefault<UTeskuProjectSettings>();
	const FString SavedRoot = Settings.ContentRoot;
	const struct
	{
		const TCHAR* Root;
		const char* Imported;
	} Cases[] = {
		// An empty root (or one of slashes alone) is the default one, as it is for imports.
		{TEXT(""), "v1"},
		{TEXT("///"), "v1"},
		{TEXT("/Game/Tesku/"), "v1"},
		{TEXT("/Game/Art"), "a1"},
		{TEXT("/Game/Nothing"), ""},
	};
	for (const auto& Case : Cases)
	{
		Settings.ContentRoot = Case.Root;
		TMap<FString, FString> Imported;
		STeskuLibrary::FindImportedLibraryAssets(Imported);
		TArray<FString> Ids;
		Imported.GetKeys(Ids);
		EXPECT_EQ(Utf8(FString::Join(Ids, TEXT(" "))), Case.Imported) << Utf8(Case.Root);
	}
	Settings.ContentRoot = SavedRoot;
}

TEST_F(FLibraryTabTest, TheComboListsViewsProjectsAndCollectionsAndOpensOnlyWhatIsNotOpen)
{
	// Nothing cached, nothing open: no entries at all.
	UseCache({});
	FTeskuLibraryService::Get().SetOpenProjectId(FString());
	TSharedRef<STeskuLibrary> Built = Build();
	EXPECT_TRUE(Built->GetProjectOptions().IsEmpty());
	EXPECT_EQ(Utf8(Built->ProjectComboText().ToString()), "No projects yet: press Sync");

	// Neither of these two projects has its assets loaded. With the count unknown the label has no
	// number at all, while a count reported as 40 is shown although no record is there.
	FTeskuProjectModel Unknown = ProjectOf(TEXT("p2"), TEXT("Later"), {});
	Unknown.bAssetsLoaded = false;
	Unknown.AssetCount = FTeskuProjectModel::AssetCountUnknown;
	FTeskuProjectModel Reported = ProjectOf(TEXT("p3"), TEXT("Reported"), {});
	Reported.bAssetsLoaded = false;
	Reported.AssetCount = 40;
	UseCache({ProjectOf(TEXT("collection:c1"), TEXT("Picks"), {Model(TEXT("a1"), TEXT("Chair"))}),
		ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp"))}), Unknown, Reported});
	OpenNow("p1");
	Built = Build();
	FString Labels;
	// Builds one text from the options, with \"# \" before a heading and \" *\" after a
	// collection. All assets counts 2 rather than 3, because a1 is in both the collection and
	// Props and is counted once.
	for (const TSharedPtr<FTeskuLibraryProjectOption>& Option : Built->GetProjectOptions())
	{
		Labels += (Option->bHeading ? TEXT("# ") : TEXT("")) + Option->Label + (Option->bCollection ? TEXT(" *") : TEXT("")) + TEXT(" | ");
	}
	EXPECT_EQ(Utf8(Labels), "All assets (2) | Recent (0) | # Collections | Picks (1) * | # Projects | Props (2) | Later | Reported (40) | ");
	EXPECT_EQ(Utf8(Built->ProjectComboText().ToString()), "Props");
	EXPECT_EQ(SentText(), "") << "reselecting the open entry opens nothing";

	// Choosing: a heading and the open project send nothing; All always opens; another entry opens.
	const TSharedRef<SComboBox<TSharedPtr<FTeskuLibraryProjectOption>>> Combo =
		StaticCastSharedRef<SComboBox<TSharedPtr<FTeskuLibraryProjectOption>>>(Control(TEXT("Library.OpenProject")).ToSharedRef());
	// A copy, so the indexes below keep their meaning if choosing an entry makes the tab fill its
	// options anew.
	const TArray<TSharedPtr<FTeskuLibraryProjectOption>> Options = Built->GetProjectOptions();
	// In the list above, 2 is the Collections heading, 5 is Props, which is open, 0 is All assets
	// and 6 is Later. The first two must send nothing, which leaves two commands in the log.
	for (const int32 Index : {2, 5, 0, 6}) { Combo->SetSelectedItem(Options[Index]); }
	EXPECT_EQ(SentText(), "open_project {\"project_id\":\"__all__\"}\nopen_project {\"project_id\":\"p2\"}");

	// While projects sync and nothing is open, the button says so.
	Sent.Reset();
	FTeskuLibraryService::Get().SetOpenProjectId(FString());
	// The key is made up for this test, so the combo's text can't go by it. What it has to
	// recognise is the running job's command, sync_projects, given as the last argument.
	const TSharedRef<FTeskuJob> Syncing = HoldKey(FName(TEXT("sync_test")), TEXT("Syncing."), TEXT("sync_projects"));
	EXPECT_EQ(Utf8(Built->ProjectComboText().ToString()), "Syncing your projects...");
	FTeskuJobManager::Get().Cancel(Syncing->Id);
	ASSERT_TRUE(UE::Testing::PumpUntil([&Syncing]() { return Syncing->bFinalized.load(); }, 30.0));
	EXPECT_EQ(Utf8(Built->ProjectComboText().ToString()), "Choose All assets, a project or a collection");
}

TEST_F(FLibraryTabTest, MissingThumbnailsOfShownTilesAreAskedForTwentyFourAtATime)
{
	TArray<FTeskuAssetModel> Assets;
	for (int32 Index = 0; Index < 30; ++Index) { Assets.Add(Model(*FString::Printf(TEXT("t%02d"), Index), *FString::Printf(TEXT("Tile %02d"), Index))); }
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), Assets)});
	OpenNow("p1");
	// The window is made tall enough for all 30 tiles to count as shown, since pictures are asked
	// for by what is shown. The check on the deepest shown tile confirms it.
	const TSharedRef<STeskuLibrary> Built = Build(FVector2D(1200.0, 1400.0));
	ASSERT_EQ(Built->GetPendingThumbnailIds().Num(), 30) << "every tile was made without a picture";
	EXPECT_EQ(Built->GetDeepestShown(), 30);

	// Stands in for a thumbnail request still running. It is recognised by its command, since the
	// key is a made-up one.
	const TSharedRef<FTeskuJob> Loading = HoldKey(FName(TEXT("thumbnails_test")), TEXT("Loading."), TEXT("load_thumbnails"));
	Built->TickRefresh();
	EXPECT_EQ(SentText(), "") << "one thumbnail request at a time";
	FTeskuJobManager::Get().Cancel(Loading->Id);
	ASSERT_TRUE(UE::Testing::PumpUntil([&Loading]() { return Loading->bFinalized.load(); }, 30.0));

	Built->TickRefresh();
	ASSERT_EQ(Sent.Num(), 1);
	// A logged command is its name, a blank and its JSON arguments, so the prefix is cut off
	// before parsing. The 30 ids go out as 24 and then 6.
	const TSharedPtr<FJsonObject> First = Json(Utf8(Sent[0].RightChop(FString(TEXT("load_thumbnails ")).Len())));
	EXPECT_EQ(First->GetArrayField(TEXT("asset_ids")).Num(), 24);
	Built->TickRefresh();
	ASSERT_EQ(Sent.Num(), 2);
	EXPECT_EQ(Json(Utf8(Sent[1].RightChop(FString(TEXT("load_thumbnails ")).Len())))->GetArrayField(TEXT("asset_ids")).Num(), 6);
	EXPECT_EQ(Built->GetRequestedThumbnailIds().Num(), 30);

	// An id is asked for once in the tab's life, even when its tile is made again.
	Sent.Reset();
	Built->RebuildTiles();
	Frame();
	Built->TickRefresh();
	EXPECT_EQ(SentText(), "");
}

TEST_F(FLibraryTabTest, TheDestructorHandsTheListingBackAndKeysAndTheWheelActOnTheTiles)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("a1"), TEXT("Chair")), Model(TEXT("a2"), TEXT("Lamp"))})});
	OpenNow("p1");
	Build();
	// A raw pointer on purpose: a shared reference held here would keep the tab alive and its
	// destructor would not run at the reset below. It must not be used after that.
	STeskuLibrary* Built = Tab.Get();
	TSharedRef<STileView<TSharedPtr<FTeskuLibraryTile>>> Tiles = Built->GetTileView().ToSharedRef();
	Tiles->SetItemSelection(Built->GetVisibleTiles()[1], true);
	Tiles->SetItemSelection(Built->GetVisibleTiles()[0], true);

	// Enter and Space outside the tiles do nothing (the stand-in's lists take no keyboard focus yet,
	// so the tile view's own Enter is not tested here).
	FSlateTesting::PressKey(Control(TEXT("Library.Search")).ToSharedRef(), EKeys::Enter);
	EXPECT_EQ(SentText(), "");

	// Ctrl and the wheel step the tile size by 0.1 within 0.6 to 2.
	const FModifierKeysState Ctrl(false, true, false);
	// Twenty steps of 0.1 add 2.0, so even from the lowest size, 0.6, the upper limit is reached.
	// The single step back then gives 1.9, which shows that the steps beyond the limit weren't
	// stored up.
	for (int32 Step = 0; Step < 20; ++Step) { FSlateTesting::Scroll(StaticCastSharedRef<SWidget>(Tiles), 1.0f, Ctrl); }
	EXPECT_NEAR(TeskuLibraryWidgets::GetTileScale(), 2.0f, 1e-4);
	FSlateTesting::Scroll(StaticCastSharedRef<SWidget>(Tiles), -1.0f, Ctrl);
	EXPECT_NEAR(TeskuLibraryWidgets::GetTileScale(), 1.9f, 1e-4);

	// A partial listing of a few rows: the tab showing a project wants no more of it; once the tab
	// is gone the service reads its first rows again.
	FTeskuAllListing Listing;
	Listing.bRead = true;
	// A cursor that isn't empty says that more rows follow, so this listing is incomplete. The
	// service is reset after the file is saved, so that it starts from this listing.
	Listing.NextCursor = TEXT("next");
	Listing.Assets = {Model(TEXT("a1"), TEXT("Chair"))};
	ASSERT_TRUE(Listing.Save(FPaths::Combine(CacheDir(), FTeskuAllListing::FileName())));
	FTeskuLibraryService::Get().Reset();
	OpenNow("p1");
	Built->TickRefresh();
	EXPECT_FALSE(FTeskuLibraryService::Get().WantsMoreListing());
	// A TSharedRef can't be null, so it is pointed at a new, empty view to let go of the tab's own
	// one.
	Tiles = SNew(STileView<TSharedPtr<FTeskuLibraryTile>>);
	// The window, the fixture's tab and the window pointer are all let go, and a Slate tick
	// follows, before the service is asked again. The tab's destructor has to have run by then,
	// because it is what lifts the \"no more rows\" set by the tick above.
	FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef());
	Tab.Reset();
	Window.Reset();
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(FTeskuLibraryService::Get().WantsMoreListing());
}
