// The local library view: the empty project, the count line with stale assets and the Update
// button, live filtering, the facet chips, the sort menu, the tile sizes, the selection across
// refreshes, the index's change event and the Library tab's search.
#include "LocalLibraryTest.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "Support/TeskuPanelConformance.h"
#include "Testing/EngineLoopTesting.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SSearchBox.h"

// Checks how the view's result and texts follow its inputs: typed words, chips, sort, tile scale,
// search by meaning and changes in the asset registry. A change of words, chip or sort runs the
// query at once, so Names and Count are read straight after it. Widgets that a query adds, remakes
// or hides are looked up after Refresh has laid the window out again. A change in the registry
// reaches the view later, through the index's event or an explicit RunQuery.
TEST_F(FLocalLibraryViewTest, AProjectWithoutImportedAssetsSaysSoAndOffersNoUpdate)
{
	STeskuLocalLibrary& Local = MakeView();
	EXPECT_EQ(Count(), "0 of 0 Tesku assets in this project");
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "No Tesku assets in this project yet. Switch to Tesku library to import some.");
	EXPECT_TRUE(Local.EmptyVisibility() == EVisibility::HitTestInvisible) << "the message never takes the grid's clicks";
	EXPECT_FALSE(ShowsIn(TEXT("Local.UpdateSearchData")));
	// The id is the common start of all chip ids, so a chip of any facet would fail this.
	EXPECT_TRUE(TeskuUi::CollectTagged(View.ToSharedRef(), TEXT("Local.Chip")).IsEmpty()) << "no chip without values";
	// The controls stay even when there is nothing to search, sort or size.
	for (const TCHAR* Id : {TEXT("Local.Search"), TEXT("Local.Semantic"), TEXT("Local.Sort"), TEXT("Local.TileSize")}) { EXPECT_TRUE(ShowsIn(Id)) << Utf8(Id); }
	EXPECT_EQ(Utf8(StaticCastSharedPtr<SSearchBox>(FindIn(TEXT("Local.Search")))->GetEditableText()->GetHintText().ToString()),
		"Search imported assets: name, material, condition, style...");
}

TEST_F(FLocalLibraryViewTest, StaleAssetsAreCountedAndUpdateReindexesThem)
{
	TArray<UStaticMesh*> Stale;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Indices 0 to 11 are chairs and the other 28 are tables, which gives the 12 of 40 below.
		const FString Name = FString::Printf(TEXT("%s %02d"), Index < 12 ? TEXT("Chair") : TEXT("Table"), Index);
		const FString Id = FString::Printf(TEXT("id-%02d"), Index);
		UStaticMesh* Mesh = Imported(*FString::Printf(TEXT("SM_Asset_%02d"), Index), Tags(*Id, *Name));
		// Picks indices 5, 18 and 31. Only 5 is a chair, so a search for chairs shows whether
		// stale assets are counted over the project or over the result.
		if (Index % 13 == 5) { Retag(Mesh, TEXT("TeskuIndexVersion"), TEXT("2")); Stale.Add(Mesh); }
	}
	ASSERT_EQ(Stale.Num(), 3);
	STeskuLocalLibrary& Local = MakeView();
	Local.SetSearchText(TEXT("chair"));
	// Three stale assets although the twelve chairs hold just one: the count ignores the filter.
	EXPECT_EQ(Count(), "12 of 40 Tesku assets in this project. 3 imported by an older version match by name only.");
	EXPECT_TRUE(ShowsIn(TEXT("Local.UpdateSearchData")));

	// The re-index brings the stale ones to the current version; the next query hides the button.
	FTeskuCommandRegistry::Get().SetInterceptor([this, &Stale](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
	{
		Ran.Add(Name.ToString() + TEXT(" ") + FString(UTF8_TO_TCHAR(JsonText(Params).c_str())));
		// Retags before answering, so the query that follows the answer already finds the current
		// version. Stale is captured by reference and has to outlive this interceptor.
		for (UStaticMesh* Mesh : Stale) { Retag(Mesh, TEXT("TeskuIndexVersion"), TEXT("3")); }
		OutAnswer = MakeValue(MakeShared<FJsonObject>());
		return true;
	});
	ASSERT_TRUE(FSlateTesting::Click(FindIn(TEXT("Local.UpdateSearchData")).ToSharedRef()));
	// Empty parameters, with no list of paths: the button asks for the whole project, where the
	// tile menu names its assets.
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), "reindex_tesku_assets {}");
	// No query is run by hand here, so the zero shows that the view queries again by itself once
	// the command has answered.
	EXPECT_EQ(Local.GetStaleCount(), 0);
	EXPECT_EQ(Count(), "12 of 40 Tesku assets in this project");
	// The count text is already new, but the button's visibility is read from the laid-out
	// widgets.
	Refresh();
	EXPECT_FALSE(ShowsIn(TEXT("Local.UpdateSearchData")));

	// A failed re-index shows nothing and leaves the button while assets stay stale.
	Retag(Stale[0], TEXT("TeskuIndexVersion"), TEXT("1"));
	Ran.Reset();
	FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>&, FTeskuCommandResult& OutAnswer)
	{
		Ran.Add(Name.ToString());
		OutAnswer = MakeError(FTeskuError::InvalidParams(TEXT("No.")));
		return true;
	});
	// Queries at once instead of waiting for the index's event, so the count and the button know
	// of the retagged mesh before the click.
	Local.RunQuery();
	Refresh();
	ASSERT_TRUE(FSlateTesting::Click(FindIn(TEXT("Local.UpdateSearchData")).ToSharedRef()));
	EXPECT_EQ(Ran.Num(), 1);
	EXPECT_TRUE(Notes.IsEmpty());
	// The count comes from the tags, which the failed command left alone.
	EXPECT_EQ(Local.GetStaleCount(), 1);
}

TEST_F(FLocalLibraryViewTest, EveryKeystrokeFiltersAndChipsWidenWithinAFacetAndNarrowAcross)
{
	Imported(TEXT("SM_Oak_Chair"), Tags(TEXT("a"), TEXT("Oak Chair"), {{TEXT("TeskuMaterials"), TEXT("wood")}, {TEXT("TeskuCategory"), TEXT("furniture")}}));
	Imported(TEXT("SM_Oak_Lamp"), Tags(TEXT("b"), TEXT("Oak Lamp"), {{TEXT("TeskuMaterials"), TEXT("wood,metal")}, {TEXT("TeskuCategory"), TEXT("lighting")}}));
	Imported(TEXT("SM_Steel_Stool"), Tags(TEXT("c"), TEXT("Steel Stool"), {{TEXT("TeskuMaterials"), TEXT("metal")}, {TEXT("TeskuCategory"), TEXT("furniture")}}));
	Imported(TEXT("SM_Glass_Vase"), Tags(TEXT("d"), TEXT("Glass Vase"), {{TEXT("TeskuMaterials"), TEXT("glass")}, {TEXT("TeskuCategory"), TEXT("decor")}}));
	STeskuLocalLibrary& Local = MakeView();
	// The vase was imported last and comes first, so this is not the import order.
	EXPECT_EQ(Names(), "Glass Vase,Oak Chair,Oak Lamp,Steel Stool") << "by name before any sort is chosen";

	const TSharedRef<SWidget> Search = FindIn(TEXT("Local.Search")).ToSharedRef();
	struct FKeystroke { const TCHAR* Typed; const char* Tiles; };
	// Each step adds to the text already typed: "o", "oa", "oak", "oak l". Words match anywhere in
	// the name, so "o" finds Stool, and every word has to match, so "oak l" drops the chair, which
	// has no l.
	for (const FKeystroke Step : {FKeystroke{TEXT("o"), "Oak Chair,Oak Lamp,Steel Stool"}, FKeystroke{TEXT("a"), "Oak Chair,Oak Lamp"},
		FKeystroke{TEXT("k"), "Oak Chair,Oak Lamp"}, FKeystroke{TEXT(" l"), "Oak Lamp"}})
	{
		ASSERT_TRUE(FSlateTesting::TypeText(Search, Step.Typed));
		EXPECT_EQ(Names(), Step.Tiles) << Utf8(Local.GetQuery().Text);
	}
	// Brings back all four assets, so that the chip steps start from the full set.
	Local.SetSearchText(TEXT(""));
	Refresh();

	struct FChipStep { const TCHAR* Chip; const char* Tiles; };
	// Traced: wood or metal gives three tiles, and furniture then removes the lamp. With wood off,
	// metal and furniture leave only the stool.
	const FChipStep Steps[] = {
		{TEXT("Local.Chip.material.wood"), "Oak Chair,Oak Lamp"},
		{TEXT("Local.Chip.material.metal"), "Oak Chair,Oak Lamp,Steel Stool"},   // one facet widens
		{TEXT("Local.Chip.category.furniture"), "Oak Chair,Steel Stool"},        // another narrows
		{TEXT("Local.Chip.material.wood"), "Steel Stool"},                       // off again
	};
	for (const FChipStep& Step : Steps)
	{
		// The chips follow the last query's values, so each one is looked up afresh after a layout
		// instead of being kept from an earlier step.
		Refresh();
		const TSharedPtr<SWidget> Chip = FindIn(Step.Chip);
		ASSERT_TRUE(Chip.IsValid()) << Utf8(Step.Chip);
		ASSERT_TRUE(FSlateTesting::Click(Chip.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
		EXPECT_EQ(Names(), Step.Tiles) << Utf8(Step.Chip);
	}
	EXPECT_TRUE(Local.IsFacetValueOn(TEXT("MATERIAL"), TEXT("Metal"))) << "keys and values ignore case";
	// The value is held once and in lower case, and wood is gone after its second click.
	EXPECT_EQ(Local.GetQuery().Materials, TArray<FString>({TEXT("metal")}));

	// A chosen value no asset has any more stays a chip, counted 0, until it is toggled off.
	Local.SetSearchText(TEXT("vase"));
	Refresh();
	// The vase matches the word, but it is glass and decor, so the metal and furniture chips still
	// shut it out.
	EXPECT_EQ(Names(), "");
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "Nothing here matches. Clear a chip or change the words.");
	const TSharedPtr<SWidget> Kept = FindIn(TEXT("Local.Chip.material.metal"));
	ASSERT_TRUE(Kept.IsValid());
	EXPECT_TRUE(Kept->GetToolTipText().ToString().EndsWith(TEXT("(0 assets)"))) << Utf8(Kept->GetToolTipText().ToString());
	// Must remove the "metal" chosen by the click. If case counted, this would add a second value
	// and the vase would stay hidden.
	Local.ToggleFacetValue(TEXT("material"), TEXT("METAL"));
	Local.ToggleFacetValue(TEXT("category"), TEXT("furniture"));
	EXPECT_EQ(Names(), "Glass Vase");
	// An unknown key is ignored: nothing is stored and the result does not change.
	Local.ToggleFacetValue(TEXT("colour"), TEXT("red"));
	EXPECT_FALSE(Local.IsFacetValueOn(TEXT("colour"), TEXT("red"))) << "a key outside the table has no values";
}

TEST_F(FLocalLibraryViewTest, TheSortMenuOrdersTheTilesAndMarksItsChoice)
{
	// The gaps are deliberate: Anvil has no size, Crate has no mass, Bench and Crate share a size,
	// and one category starts with a capital.
	Imported(TEXT("SM_B"), Tags(TEXT("b"), TEXT("Bench"), {{TEXT("TeskuSizeCm"), TEXT("120")}, {TEXT("TeskuMassKg"), TEXT("20")}, {TEXT("TeskuCategory"), TEXT("seating")}}));
	Imported(TEXT("SM_A"), Tags(TEXT("a"), TEXT("Anvil"), {{TEXT("TeskuMassKg"), TEXT("80")}, {TEXT("TeskuCategory"), TEXT("tools")}}));
	Imported(TEXT("SM_C"), Tags(TEXT("c"), TEXT("Crate"), {{TEXT("TeskuSizeCm"), TEXT("120")}, {TEXT("TeskuCategory"), TEXT("Storage")}}));
	Imported(TEXT("SM_D"), Tags(TEXT("d"), TEXT("Desk"), {{TEXT("TeskuSizeCm"), TEXT("150")}, {TEXT("TeskuMassKg"), TEXT("35")}, {TEXT("TeskuCategory"), TEXT("furniture")}}));
	STeskuLocalLibrary& Local = MakeView();
	EXPECT_EQ(Utf8(Local.SortLabel().ToString()), "By name");
	EXPECT_TRUE(Local.IsSortChecked(TEXT("name")));

	struct FCase { const TCHAR* Entry; const char* Key; const char* Tiles; };
	// A missing value sorts last, so Anvil ends the sizes and Crate the masses. Categories ignore
	// case: furniture, seating, Storage, tools. A case-sensitive order would put Storage first.
	const FCase Cases[] = {
		{TEXT("Largest first"), "size", "Desk,Bench,Crate,Anvil"},   // equal sizes by name, no size last
		{TEXT("Heaviest first"), "mass", "Anvil,Desk,Bench,Crate"},
		{TEXT("By category"), "category", "Desk,Bench,Crate,Anvil"},
		{TEXT("By name"), "name", "Anvil,Bench,Crate,Desk"},
	};
	for (const FCase& Case : Cases)
	{
		// Made anew for each case, after the sort chosen by the case before it.
		const TSharedRef<SWidget> Menu = Local.MakeSortMenu();
		ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, Case.Entry)) << Utf8(FSlateTesting::GetLastRefusal());
		EXPECT_EQ(Utf8(Local.GetQuery().Sort), Case.Key);
		EXPECT_EQ(Names(), Case.Tiles) << Case.Key;
		EXPECT_EQ(Utf8(Local.SortLabel().ToString()), Utf8(Case.Entry));
		for (const TCHAR* Key : {TEXT("name"), TEXT("size"), TEXT("mass"), TEXT("category")})
		{
			// Checks all four keys each time, so exactly one is marked: the one just chosen.
			EXPECT_EQ(Local.IsSortChecked(Key), FString(Key) == UTF8_TO_TCHAR(Case.Key)) << Utf8(Key) << " under " << Case.Key;
		}
	}
}

TEST_F(FLocalLibraryViewTest, TileSizesFollowTheScaleAndAScaleChangeRemakesTheTiles)
{
	struct FCase { float Scale; float Side; float Width; float Height; };
	// The side is 116 times the scale, rounded: 0.6 gives 69.6, so 70. The width adds 16 and the
	// height 68 to the rounded side, which makes 86 and 138.
	for (const FCase& Case : {FCase{1.0f, 116.0f, 132.0f, 184.0f}, FCase{0.6f, 70.0f, 86.0f, 138.0f}, FCase{2.0f, 232.0f, 248.0f, 300.0f}})
	{
		TeskuLibraryWidgets::SetTileScale(Case.Scale, false);
		EXPECT_EQ(STeskuLocalLibrary::ThumbnailSide(), Case.Side) << Case.Scale;
		EXPECT_EQ(STeskuLocalLibrary::TileWidth(), Case.Width) << Case.Scale;
		EXPECT_EQ(STeskuLocalLibrary::TileHeight(), Case.Height) << Case.Scale;
	}
	TeskuLibraryWidgets::SetTileScale(1.0f, false);
	Imported(TEXT("SM_Stool"), Tags(TEXT("s"), TEXT("Stool")));
	MakeView();
	// Holding the old widget keeps its memory in use, so the new tile cannot get the same address
	// and pass for the old one.
	const TSharedPtr<SWidget> Before = FindIn(TEXT("Local.Tile.SM_Stool"));
	ASSERT_TRUE(Before.IsValid());

	// Ctrl + wheel over the view steps the scale; every tile is made again at the new side.
	const FModifierKeysState Ctrl(false, true, false);
	ASSERT_TRUE(FSlateTesting::Scroll(View.ToSharedRef(), 1.0f, Ctrl));
	EXPECT_NEAR(TeskuLibraryWidgets::GetTileScale(), 1.1f, 1e-4);
	Refresh();
	const TSharedPtr<SWidget> After = FindIn(TEXT("Local.Tile.SM_Stool"));
	ASSERT_TRUE(After.IsValid());
	EXPECT_NE(Before, After);
	const TSharedPtr<SWidget> SideBox = FSlateTesting::FindFirstByType(After.ToSharedRef(), TEXT("SBox"));
	ASSERT_TRUE(SideBox.IsValid());
	// One wheel step makes the scale 1.1, and 116 times 1.1 is 127.6, rounded to 128.
	EXPECT_EQ(SideBox->GetDesiredSize().X, 128.0f);
}

TEST_F(FLocalLibraryViewTest, TheSelectionFollowsObjectPathsAcrossRefreshesAndTheIndexEventRequeries)
{
	Imported(TEXT("SM_Oak_Chair"), Tags(TEXT("a"), TEXT("Oak Chair")));
	Imported(TEXT("SM_Oak_Table"), Tags(TEXT("b"), TEXT("Oak Table")));
	Imported(TEXT("SM_Pine_Chair"), Tags(TEXT("c"), TEXT("Pine Chair")));
	STeskuLocalLibrary& Local = MakeView();
	Select({TEXT("Oak Chair"), TEXT("Pine Chair")});
	const TSharedPtr<FTeskuLocalTile> Old = TileNamed(TEXT("Oak Chair"));

	// Drops Pine Chair, which is selected, and keeps Oak Chair, which is selected too, so both
	// outcomes show in one query.
	Local.SetSearchText(TEXT("oak"));
	TArray<FString> Selected;
	for (const TSharedPtr<FTeskuLocalTile>& Tile : Local.GetTileView()->GetSelectedItems()) { Selected.Add(Tile->Asset.Name); }
	EXPECT_EQ(Utf8(FString::Join(Selected, TEXT(","))), "Oak Chair") << "the chair that left the result lost its selection";
	// Because the tile objects are replaced, a selection kept by pointer would be lost here; it
	// has to be found again by the asset's path.
	EXPECT_NE(TileNamed(TEXT("Oak Chair")), Old) << "every refresh makes new tiles";

	// An asset imported while the view is open shows after the index's next notice.
	Imported(TEXT("SM_Oak_Stool"), Tags(TEXT("d"), TEXT("Oak Stool")));
	// Telling the registry does not change the view yet.
	EXPECT_EQ(Names(), "Oak Chair,Oak Table");
	// Runs one turn of the engine loop, in which the index sends its change event and the view
	// queries again.
	UE::Testing::PumpOnce();
	EXPECT_EQ(Names(), "Oak Chair,Oak Stool,Oak Table");
	// The word "oak" still applies after the event: the total grows to 4 and Pine Chair stays out.
	EXPECT_EQ(Count(), "3 of 4 Tesku assets in this project");

	// Gone: its subscription went with it.
	const TWeakPtr<STeskuLocalLibrary> Gone = View;
	// The fixture's pointer and the window both hold the view, so both have to go before it can
	// die. Local dangles from here on and must not be used.
	View.Reset();
	FSlateApplication::Get().DestroyWindowImmediately(ViewWindow.ToSharedRef());
	ViewWindow.Reset();
	EXPECT_FALSE(Gone.IsValid());
	// The view was the one subscriber in this test, so a handler still bound would be one it left
	// behind.
	EXPECT_FALSE(FTeskuLocalLibrary::Get().OnChanged.IsBound());
}

TEST_F(FLocalLibraryViewTest, TheLibraryTabsSearchLeavesMeaningModeAndFilters)
{
	Imported(TEXT("SM_Oak_Chair"), Tags(TEXT("a"), TEXT("Oak Chair"), {{TEXT("TeskuCategory"), TEXT("furniture")}}));
	Imported(TEXT("SM_Lamp"), Tags(TEXT("b"), TEXT("Lamp"), {{TEXT("TeskuCategory"), TEXT("lighting")}}));
	STeskuLocalLibrary& Local = MakeView();
	// Clicks the real control, so the path from the check box to the view's mode is tested as
	// well.
	ASSERT_TRUE(FSlateTesting::Click(FindIn(TEXT("Local.Semantic")).ToSharedRef()));
	EXPECT_TRUE(Local.IsSemantic());
	EXPECT_EQ(Utf8(Local.HintText().ToString()), "Describe it: something to sit on, a light for a desk...");
	// Switching to search by meaning empties the grid, although the word search had just listed
	// both assets.
	EXPECT_EQ(Names(), "") << "nothing before a search by meaning";
	EXPECT_EQ(Utf8(Local.EmptyText().ToString()), "Describe what you need and press Enter.");

	// Setting the text from code, as the Library tab does, always means a search by words, so it
	// has to end the mode that the click began.
	Local.SetSearchText(TEXT("chair"));
	EXPECT_FALSE(Local.IsSemantic());
	// The check box and the search box are read besides the view's own state, since either could
	// still show the old mode or text.
	EXPECT_FALSE(StaticCastSharedPtr<SCheckBox>(FindIn(TEXT("Local.Semantic")))->IsChecked());
	EXPECT_EQ(Utf8(StaticCastSharedPtr<SSearchBox>(FindIn(TEXT("Local.Search")))->GetText().ToString()), "chair");
	EXPECT_EQ(Names(), "Oak Chair");
	EXPECT_EQ(Utf8(Local.GetSearchText()), "chair");

	// The conformance check over the filled view: ids, tables, presses.
	Local.SetSearchText(TEXT(""));
	// Commands are recorded before the check starts, because it presses the view's controls and
	// those presses send commands.
	RecordCommands();
	Refresh();
	// Compares the widgets on screen with the view's own tables of actions and inputs, so a
	// control added to the view needs its entry there too.
	const TArray<FString> Findings = FTeskuPanelConformance::Check(View.ToSharedRef(),
		{TEXT("STeskuLocalLibrary"), STeskuLocalLibrary::UiActions(), STeskuLocalLibrary::UiInputs()});
	EXPECT_TRUE(Findings.IsEmpty()) << Utf8(FString::Join(Findings, TEXT("\n")));
}
