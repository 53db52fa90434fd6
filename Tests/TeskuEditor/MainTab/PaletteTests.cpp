// The search-and-place palette: opening at the cursor as a popup, the keys, the help line, the
// rows of the cached library and of the service's search, the search by meaning against the fake
// service on the clock seam, and placing through place_asset.
#include "MainPanelTest.h"

#include "Api/TeskuAssetModel.h"
#include "Api/TeskuProjectModel.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "FakeService.h"
#include "Framework/Application/IMenu.h"
#include "Jobs/TeskuJobManager.h"
#include "Library/FakeLibrary.h"
#include "Place/TeskuDropPlacement.h"
#include "Search/TeskuLocalLibrary.h"
#include "Services/TeskuLibraryService.h"
#include "Storage/TeskuProjectsCache.h"
#include "Support/TeskuPanelConformance.h"
#include "Styling/ISlateStyle.h"
#include "Testing/ClockTesting.h"
#include "UI/Windows/STeskuPalette.h"
#include "UI/Kit/TeskuStyle.h"
#include "UObject/Package.h"
#include "Widgets/Input/SSearchBox.h"
#include "WidgetSnapshotFile.h"

namespace
{
	// The palette is tested in layers. Rows of the cached library come from the static
	// FindLocalRows, rows of the service are handed in through ApplyServiceRows, and the last two
	// tests run the whole path from typing through a pause or Tab to a job, the fake service and
	// new rows. Placing is observed as the command put to the registry. The library service is
	// shared by the process, so each test fills its cache and import hook itself and TearDown
	// empties them. Nothing is laid out or timed without a tick of Slate, which the tests give by
	// hand.
	class FPaletteTest : public FMainPanelTest
	{
	protected:
		void TearDown() override
		{
			// The cache and the hook outlive a test because the library service is a singleton.
			// Left in place, this test's assets would turn up in the next test's rows.
			FTeskuLibraryService::Get().GetCache().Projects.Reset();
			FTeskuLibraryService::Get().FindImportedAssetsHook = nullptr;
			// Some tests can stop with a popup still open, and TearDown may run without a Slate
			// application. Get needs a live one, hence the check.
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Get().DismissAllMenus(); }
			if (PaletteWindow.IsValid() && FSlateApplication::IsInitialized()) { FSlateApplication::Get().DestroyWindowImmediately(PaletteWindow.ToSharedRef()); }
			// This is a second owner of the palette besides the window. Both are released here,
			// while the configuration and the service still stand, so the widget is gone before
			// the base fixture tears down the editor.
			PaletteHelp.Reset();
			PaletteWindow.Reset();
			FTeskuConfig::ClearRuntimeOverrides();
			Service.Stop();
			FMainPanelTest::TearDown();
		}

		/** A palette in a window of its own, so it can be laid out and pressed. */
		TSharedRef<STeskuPalette> MakePalette(const FTransform& Transform = FTransform::Identity, bool bSearchService = false)
		{
			TSharedPtr<STeskuPalette> Palette;
			// SAssignNew fills Palette while the window takes the widget as its content, so window
			// and caller share ownership. The service search is off by default, and only the tests
			// about that search turn it on.
			PaletteWindow = SNew(SWindow).ClientSize(FVector2D(480.0, 500.0))[SAssignNew(Palette, STeskuPalette).Transform(Transform).bSearchService(bSearchService)];
			// Shown, so that a frame lays it out, makes its rows and runs its timer.
			FSlateApplication::Get().AddWindow(PaletteWindow.ToSharedRef());
			FSlateApplication::Get().ArrangeWindow(PaletteWindow.ToSharedRef());
			return Palette.ToSharedRef();
		}

		static TSharedPtr<FJsonObject> Result(const char* Id, const char* Mesh, const char* Name, const char* Verdict)
		{
			TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
			// Null leaves the field out of the row, while an empty string writes it empty. Both
			// forms occur in results and the tests use both: a material without a mesh id, and a
			// row with an empty asset id.
			if (Id) { Row->SetStringField(TEXT("pbr_asset_id"), UTF8_TO_TCHAR(Id)); }
			if (Mesh) { Row->SetStringField(TEXT("mesh_asset_id"), UTF8_TO_TCHAR(Mesh)); }
			Row->SetStringField(TEXT("name"), UTF8_TO_TCHAR(Name));
			Row->SetStringField(TEXT("verdict"), UTF8_TO_TCHAR(Verdict));
			return Row;
		}

		static std::string RowsOf(const STeskuPalette& Palette)
		{
			TArray<FString> Out;
			for (const TSharedPtr<FTeskuPaletteRow>& Row : Palette.GetRows())
			{
				// Each row reads as kind, id, name, a bar and the path. Kind 0 is an asset in the
				// project, 1 one in the cached library and 2 one from the service's search. Kinds
				// 1 and 2 have no path yet, so their text ends at the bar.
				Out.Add(FString::Printf(TEXT("%d %s %s|%s"), (int32)Row->Kind, *Row->AssetId, *Row->Name, *Row->AssetPath));
			}
			return Utf8(FString::Join(Out, TEXT(", ")));
		}

		static FTeskuAssetModel LibraryAsset(const TCHAR* Id, const TCHAR* Name, bool bMinted = true)
		{
			FTeskuAssetModel Asset;
			Asset.AssetId = Id;
			Asset.Name = Name;
			Asset.RawName = Name;
			Asset.SearchText = FString(Name).ToLower();
			// Anything but a succeeded status counts as unminted, and FindLocalRows leaves such a
			// record out.
			Asset.EnrichedStatus = bMinted ? TEXT("succeeded") : TEXT("pending");
			return Asset;
		}

		static void CacheProject(TArray<FTeskuAssetModel> Assets)
		{
			FTeskuProjectModel Project;
			Project.Id = TEXT("p1");
			Project.Name = TEXT("Props");
			Project.Assets = MoveTemp(Assets);
			Project.bAssetsLoaded = true;
			// Replaces the whole cached list with one loaded project, so a second call in a test
			// stands for a library that has changed.
			FTeskuLibraryService::Get().GetCache().Projects = {Project};
		}

		// Reads through PaletteHelp, so a test must set that to its palette before asking for the
		// help line.
		FString Help() const { return PaletteHelp->GetHelpText().ToString(); }

		TSharedPtr<SWindow> PaletteWindow;
		TSharedPtr<STeskuPalette> PaletteHelp;
		FFakeService Service;
	};
}

TEST_F(FPaletteTest, OpensFreshAtTheCursorWithFocusInTheSearch)
{
	// Taken before anything opens, to be compared with the transform the palette captured for
	// itself when it opened.
	const FTransform Expected = TeskuPlace::DropTransform();
	FSlateApplication::Get().SetCursorPos(FVector2D(310.0, 220.0));
	TWeakPtr<SWidget> Earlier;
	// Two openings, because a query or rows carried over from the last palette can only show up in
	// the second.
	for (int32 Opening = 0; Opening < 2; ++Opening)
	{
		STeskuPalette::Open();
		const TArray<TSharedRef<IMenu>> Menus = FSlateApplication::Get().GetOpenMenus();
		ASSERT_EQ(Menus.Num(), 1);
		const TSharedPtr<SWidget> Content = Menus[0]->GetContent();
		ASSERT_TRUE(Content.IsValid());
		ASSERT_EQ(Content->GetTypeAsString(), TEXT("STeskuPalette"));
		// Passes trivially on the first round, when the weak pointer is still empty. On the second
		// it shows that the first palette was destroyed, which holds only because the test's own
		// references end with each round.
		EXPECT_FALSE(Earlier.IsValid()) << "the popup owned the last palette; every opening builds a new one";
		Earlier = Content;
		const TSharedRef<STeskuPalette> Palette = StaticCastSharedRef<STeskuPalette>(Content.ToSharedRef());
		EXPECT_EQ(Menus[0]->GetOwnedWindow()->GetPositionInScreen(), FVector2D(310.0, 220.0));
		EXPECT_TRUE(Palette->GetQuery().IsEmpty());
		EXPECT_TRUE(Palette->GetRows().IsEmpty());
		EXPECT_TRUE(Palette->GetTransform().Equals(Expected));
		const TSharedPtr<SWidget> Search = TeskuUi::FindTagged(Palette, TEXT("Palette.Search"));
		ASSERT_TRUE(Search.IsValid());
		EXPECT_EQ(Utf8(Palette->GetHelpText().ToString()), "Type what you want. Up and Down choose, Enter places it where the mouse was, Esc closes.");
		// Leaves text behind in the first palette, so the empty query expected on the second
		// opening is a real check.
		if (Opening == 0) { Palette->SetSearchText(TEXT("oak")); }

		ASSERT_TRUE(FSlateTesting::PressKey(Search.ToSharedRef(), EKeys::Escape));
		EXPECT_TRUE(FSlateApplication::Get().GetOpenMenus().IsEmpty()) << "Escape closes the popup";
		// Gives Slate a frame to finish destroying the closed popup's window. Without it the first
		// palette could still be alive when the next opening checks for it.
		FSlateApplication::Get().Tick();
	}
	MakePalette()->Close();
	EXPECT_TRUE(FSlateApplication::Get().GetOpenMenus().IsEmpty()) << "a palette in no popup ignores Close";
}

TEST_F(FPaletteTest, KeysMoveTheSelectionWithinTheRowsAndTheHelpLineCountsThem)
{
	const TSharedRef<STeskuPalette> Palette = MakePalette();
	PaletteHelp = Palette;
	const TSharedRef<SWidget> Search = TeskuUi::FindTagged(Palette, TEXT("Palette.Search")).ToSharedRef();
	// With nothing listed the index is -1, and neither key may move it to a row that doesn't
	// exist.
	for (const FKey Key : {EKeys::Up, EKeys::Down})
	{
		ASSERT_TRUE(FSlateTesting::PressKey(Search, Key));
		EXPECT_EQ(Palette->SelectedRowIndex(), -1) << "no rows";
	}
	// A query of spaces counts as no query, so the opening hint stays instead of a count of 0
	// results.
	Palette->SetSearchText(TEXT("   "));
	EXPECT_EQ(Utf8(Help()), "Type what you want. Up and Down choose, Enter places it where the mouse was, Esc closes.");
	Palette->SetSearchText(TEXT("zzqx unlikely"));
	EXPECT_EQ(Utf8(Help()), "0 results. Enter places the highlighted one; Tab asks Tesku's search.");
	// The recorder answers each command itself with an empty object and stays in place to the end
	// of the test. The double-clicks of the conformance check below therefore place nothing in the
	// level either.
	RecordCommands();
	ASSERT_TRUE(FSlateTesting::Commit(Search));
	EXPECT_TRUE(Ran.IsEmpty()) << "Enter without rows places nothing";

	Palette->ApplyServiceRows({Result("a-1", "m", "Oak Barrel", "match")});
	EXPECT_EQ(Utf8(Help()), "1 result. Enter places the highlighted one; Tab asks Tesku's search.");
	// Service rows are appended: a-1 is row 0 already, and these two become rows 1 and 2. The
	// selection stays on the first row, so a late answer doesn't move what Enter would place. An
	// empty verdict is accepted.
	Palette->ApplyServiceRows({Result("a-2", "m", "Pine Crate", "possible"), Result("a-3", "m", "Stool", "")});
	EXPECT_EQ(Palette->SelectedRowIndex(), 0);
	struct FStep { FKey Key; int32 Selected; };
	// The selection stops at both ends instead of wrapping. From 0, Up stays at 0, Down goes to 1
	// and then 2, another Down stays at 2, and Up returns to 1.
	for (const FStep Step : {FStep{EKeys::Up, 0}, FStep{EKeys::Down, 1}, FStep{EKeys::Down, 2}, FStep{EKeys::Down, 2}, FStep{EKeys::Up, 1}})
	{
		ASSERT_TRUE(FSlateTesting::PressKey(Search, Step.Key));
		EXPECT_EQ(Palette->SelectedRowIndex(), Step.Selected) << Utf8(Step.Key.ToString());
	}

	// Row ids by place, subtitles coloured by kind.
	FSlateApplication::Get().ArrangeWindow(PaletteWindow.ToSharedRef());
	// The list makes its row widgets during a tick, so the row can't be found by its id before
	// this.
	FSlateApplication::Get().Tick();
	// Row ids count from 0, so this is the second row, Pine Crate.
	const TSharedPtr<SWidget> Row = TeskuUi::FindTagged(Palette, TEXT("Palette.Row.1"));
	ASSERT_TRUE(Row.IsValid());
	const TArray<TSharedRef<SWidget>> Texts = FSlateTesting::FindAllByType(Row.ToSharedRef(), TEXT("STextBlock"));
	ASSERT_EQ(Texts.Num(), 2);
	EXPECT_EQ(Utf8(TextOf(Texts[0])), "Pine Crate");
	EXPECT_EQ(Utf8(TextOf(Texts[1])), "Tesku search: possible, downloads when placed");
	EXPECT_TRUE(StaticCastSharedRef<STextBlock>(Texts[1])->GetColorAndOpacity() == FTeskuStyle::Get().GetSlateColor(TEXT("Tesku.Colors.Accent")));
	const TSharedPtr<SWidget> Picture = FSlateTesting::FindFirstByType(Row.ToSharedRef(), TEXT("STeskuThumbnail"));
	ASSERT_TRUE(Picture.IsValid()) << "the row shows the asset's picture";
	EXPECT_EQ(Picture->GetDesiredSize(), FVector2D(40.0, 40.0));
	EXPECT_TRUE(TeskuSnapshots::SaveWindow(PaletteWindow.ToSharedRef(), TEXT("palette")));

	// The check is told how to work a row because a row is used by double-click, not by a single
	// press like a button.
	const TArray<FString> Findings = FTeskuPanelConformance::Check(Palette, {TEXT("STeskuPalette"), STeskuPalette::UiActions(), {}},
		{{TEXT("Palette.Row"), [](const TSharedRef<SWidget>& Row) { return FSlateTesting::DoubleClick(Row); }}});
	EXPECT_TRUE(Findings.IsEmpty()) << Utf8(FString::Join(Findings, TEXT("\n")));
}

TEST_F(FPaletteTest, ServiceRowsSkipWeakUnmeshedAndRepeatedAssets)
{
	const TSharedRef<STeskuPalette> Palette = MakePalette();
	PaletteHelp = Palette;
	// Only the first row survives: the second has a weak verdict, and the third has no mesh id, so
	// there is no model to place.
	Palette->ApplyServiceRows({Result("pal-match", "m1", "Oak Barrel", "match"), Result("pal-weak", "m2", "Pine Crate", "weak"),
		Result("pal-material", nullptr, "Oak planks", "match")});
	EXPECT_EQ(RowsOf(*Palette), "2 pal-match Oak Barrel|");
	EXPECT_EQ(Utf8(Palette->GetRows()[0]->Subtitle), "Tesku search: a match, downloads when placed");
	// The id PAL-MATCH differs from the listed one only in case and counts as a repeat, so the row
	// keeps its first name. The other row has an empty id. Nothing is added, which gives the help
	// line its own wording.
	Palette->ApplyServiceRows({Result("PAL-MATCH", "m1", "Oak Barrel again", "match"), Result("", "m3", "No id", "match")});
	EXPECT_EQ(RowsOf(*Palette), "2 pal-match Oak Barrel|");
	EXPECT_EQ(Utf8(Help()), "Tesku's search found nothing more.");
}

TEST_F(FPaletteTest, LibraryRowsNeedEveryWordAMintedModelAndAreListedOnce)
{
	// Two of the five records must never show: the draft is unminted, and the copy repeats the id
	// lib-barrel. The first record with an id wins, so the name listed is Oak Barrel.
	CacheProject({LibraryAsset(TEXT("lib-barrel"), TEXT("Oak Barrel")), LibraryAsset(TEXT("lib-chair"), TEXT("Rusty Chair")),
		LibraryAsset(TEXT("lib-draft"), TEXT("Oak Draft Barrel"), false), LibraryAsset(TEXT("lib-barrel"), TEXT("Oak Barrel copy")),
		LibraryAsset(TEXT("lib-imported"), TEXT("Oak Barrel Stand"))});
	// Maps a library id to the object path it was imported to. That turns the row from kind 1 into
	// kind 0 and gives it its path.
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("lib-imported"), TEXT("/Game/Tesku/SM_Stand.SM_Stand")}}; };
	struct FCase { const TCHAR* Query; const char* Rows; };
	// Every word must be found, in any order and also inside a longer word: "arr" hits Barrel but
	// not Chair. "oak chair" finds each word in some record but both in none, so it lists nothing.
	const FCase Cases[] = {
		{TEXT("barrel oak"), "1 lib-barrel Oak Barrel|, 0 lib-imported Oak Barrel Stand|/Game/Tesku/SM_Stand.SM_Stand"},
		{TEXT("arr"), "1 lib-barrel Oak Barrel|, 0 lib-imported Oak Barrel Stand|/Game/Tesku/SM_Stand.SM_Stand"},
		{TEXT("oak chair"), ""},
		{TEXT("  "), ""},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FTeskuPaletteRow>& Row : STeskuPalette::FindLocalRows(Case.Query, 30))
		{
			Out.Add(FString::Printf(TEXT("%d %s %s|%s"), (int32)Row->Kind, *Row->AssetId, *Row->Name, *Row->AssetPath));
		}
		EXPECT_EQ(Utf8(FString::Join(Out, TEXT(", "))), Case.Rows) << Utf8(Case.Query);
	}
	// Two records match "oak", so the single row comes from the limit.
	EXPECT_EQ(STeskuPalette::FindLocalRows(TEXT("oak"), 1).Num(), 1);
}

TEST_F(FPaletteTest, LocalRowsKeepTheirOrderKindsAndSeenRuleAndFollowALibraryChange)
{
	// The local index is shared by the process. It is shut down at both ends of the test, so that
	// an earlier test's index isn't met here and this one's isn't left behind.
	FTeskuLocalLibrary::Get().Shutdown();
	// One imported mesh in the local index: its cached record carries the library id it came from.
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Tesku/SM_PalStool")), FName(TEXT("SM_PalStool")), RF_Public | RF_Standalone);
	// These tags are what the index knows of the mesh. They are written before the registry is
	// told about it, so whoever reacts to the announcement finds them complete.
	for (const TPair<const TCHAR*, const TCHAR*> Tag : {TPair<const TCHAR*, const TCHAR*>{TEXT("TeskuAssetId"), TEXT("loc-stool")}, {TEXT("TeskuName"), TEXT("Pine Stool")},
			 {TEXT("TeskuIndexVersion"), TEXT("3")}, {TEXT("TeskuSearchText"), TEXT("pine stool")}})
	{
		UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, Tag.Key, Tag.Value);
	}
	// The mesh exists only in memory and no scan of the disk would find it, so it has to be
	// announced by hand.
	IAssetRegistry::GetChecked().AssetCreated(Mesh);

	FTeskuAssetModel Chair = LibraryAsset(TEXT("lib-chair"), TEXT("Rusty Chair"));
	Chair.Category = TEXT("Seating");
	// The search text holds only the name, so a hit on "seating" or "garden" can only come from
	// the category or the tags.
	Chair.Tags = {TEXT("Outdoor"), TEXT("Garden")};
	FTeskuAssetModel Lamp = LibraryAsset(TEXT("lib-lamp"), TEXT("Lamp"));
	// The search text no longer contains the name, so "lamp brass reading light" matches only if
	// the name and the search text are searched together.
	Lamp.SearchText = TEXT("brass reading light");
	FTeskuAssetModel Crate = LibraryAsset(TEXT("lib-crate"), TEXT("SM_Crate_Raw"));
	// Only the raw name is left to show. The search text still holds it in lower case, which is
	// where "rate_r" is found.
	Crate.Name.Reset();
	FTeskuAssetModel LocalRecord = LibraryAsset(TEXT("loc-stool"), TEXT("Pine Stool record"));
	// This record has the mesh's own id and points to lib-stool as its library id. Through it the
	// local mesh also hides the separate lib-stool record, whose id the mesh doesn't carry itself.
	LocalRecord.LibraryAssetId = TEXT("lib-stool");
	FTeskuAssetModel Accented = LibraryAsset(TEXT("lib-accent"), TEXT("\u00C9TAG\u00C8RE Shelf"));
	// With the search text empty, the match must come from the name itself, and only if capitals
	// are folded for accented letters as well as plain ones.
	Accented.SearchText.Reset();
	// The order matters, since cached rows are listed in it. LOC-STOOL is there to show that ids
	// already listed are recognised whatever their case.
	CacheProject({LibraryAsset(TEXT("lib-barrel"), TEXT("Oak Barrel")), Chair, LibraryAsset(TEXT("lib-draft"), TEXT("Oak Draft Barrel"), false),
		LibraryAsset(TEXT("lib-planks"), TEXT("Oak Planks")), LibraryAsset(TEXT("lib-imported"), TEXT("Oak Barrel Stand")), Lamp, Crate, LocalRecord,
		LibraryAsset(TEXT("lib-stool"), TEXT("Pine Stool in the library")), LibraryAsset(TEXT("LOC-STOOL"), TEXT("Pine Stool shouting")), Accented});
	// True marks a material, which can't be placed as a model. Oak Planks is minted and its name
	// matches, so this note alone keeps it out of the rows.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("lib-planks"), true}, {TEXT("lib-barrel"), false}});
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("lib-imported"), TEXT("/Game/Tesku/SM_Stand.SM_Stand")}}; };

	const auto RowsFor = [](const TCHAR* Query, int32 Limit)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FTeskuPaletteRow>& Row : STeskuPalette::FindLocalRows(Query, Limit))
		{
			Out.Add(FString::Printf(TEXT("%d %s %s|%s (%s)"), (int32)Row->Kind, *Row->AssetId, *Row->Name, *Row->AssetPath, *Row->Subtitle));
		}
		return Utf8(FString::Join(Out, TEXT(", ")));
	};
	struct FCase { const TCHAR* Query; int32 Limit; const char* Rows; };
	// Tracing "oak" with limit 2: Oak Barrel is taken, the unminted draft and the planks are
	// passed over without using up the limit, and Oak Barrel Stand fills the second place. For
	// "stool" the mesh of the local index comes first and hides three cached records: one by its
	// id, one by its library id and one by its id in capitals.
	const FCase Cases[] = {
		// Unminted and materials are left out; an imported asset is a project row with its path.
		{TEXT("oak barrel"), 30, "1 lib-barrel Oak Barrel| (In your library: downloads when placed), "
			"0 lib-imported Oak Barrel Stand|/Game/Tesku/SM_Stand.SM_Stand (In this project)"},
		{TEXT("OAK Planks"), 30, ""},
		// Words found in the category, the tags or the search text, in any order and case.
		{TEXT("seating"), 30, "1 lib-chair Rusty Chair| (In your library: downloads when placed)"},
		{TEXT("garden RUSTY outdoor"), 30, "1 lib-chair Rusty Chair| (In your library: downloads when placed)"},
		{TEXT("brass light"), 30, "1 lib-lamp Lamp| (In your library: downloads when placed)"},
		{TEXT("lamp brass reading light"), 30, "1 lib-lamp Lamp| (In your library: downloads when placed)"},
		{TEXT("lamp light chair"), 30, ""},
		// Substrings; a record without a name shows its raw name.
		{TEXT("rate_r"), 30, "1 lib-crate SM_Crate_Raw| (In your library: downloads when placed)"},
		{TEXT("chair seat"), 30, "1 lib-chair Rusty Chair| (In your library: downloads when placed)"},
		{TEXT("\u00E9tag\u00E8re"), 30, "1 lib-accent \u00C9TAG\u00C8RE Shelf| (In your library: downloads when placed)"},
		// The local index first; its asset's id and the library id its record carries hide the cached records of either.
		{TEXT("stool"), 30, "0 loc-stool Pine Stool|/Game/Tesku/SM_PalStool.SM_PalStool (In this project)"},
		{TEXT("oak"), 2, "1 lib-barrel Oak Barrel| (In your library: downloads when placed), "
			"0 lib-imported Oak Barrel Stand|/Game/Tesku/SM_Stand.SM_Stand (In this project)"},
		{TEXT("oak"), 1, "1 lib-barrel Oak Barrel| (In your library: downloads when placed)"},
		{TEXT("stool"), 0, ""},
	};
	// Twice over: the second pass reads what the first prepared and must find the same.
	for (int32 Pass = 0; Pass < 2; ++Pass)
	{
		for (const FCase& Case : Cases) { EXPECT_EQ(RowsFor(Case.Query, Case.Limit), Case.Rows) << Utf8(Case.Query) << " limit " << Case.Limit << " pass " << Pass; }
	}

	// The library changes between two keystrokes: the next rows are the new library's.
	CacheProject({LibraryAsset(TEXT("lib-cask"), TEXT("Oak Cask")), LibraryAsset(TEXT("lib-barrel"), TEXT("Oak Barrel"))});
	EXPECT_EQ(RowsFor(TEXT("oak"), 30), "1 lib-cask Oak Cask| (In your library: downloads when placed), 1 lib-barrel Oak Barrel| (In your library: downloads when placed)");
	// The cached record itself doesn't change here, only what is known of its kind. Rows prepared
	// earlier must notice that too.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("lib-cask"), true}});
	EXPECT_EQ(RowsFor(TEXT("oak"), 30), "1 lib-barrel Oak Barrel| (In your library: downloads when placed)") << "a newly known material leaves";
	// Index 1 is Oak Barrel, the last row still listed. The status is written straight into the
	// cache with no call to announce it, so the rows must be checked against the record as it is
	// now.
	FTeskuLibraryService::Get().GetCache().Projects[0].Assets[1].EnrichedStatus = TEXT("pending");
	EXPECT_EQ(RowsFor(TEXT("oak"), 30), "") << "a record written in place through the cache";

	// TearDown empties the cached projects but not the noted kinds. Both ids are set back to
	// non-materials here, since a later test may use them for models.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("lib-cask"), false}, {TEXT("lib-planks"), false}});
	FTeskuLocalLibrary::Get().Shutdown();
}

TEST_F(FPaletteTest, PlacingSendsTheDropSpotInMetresAndAFailureKeepsThePaletteOpen)
{
	FTransform At;
	// Unreal measures in centimetres and the command takes metres, so 100 and 200 must arrive as 1
	// and 2.
	At.SetTranslation(FVector(100.0, 200.0, 0.0));
	const TSharedRef<STeskuPalette> Palette = MakePalette(At);
	PaletteHelp = Palette;
	Palette->ApplyServiceRows({Result("srv-1", "m", "Oak Barrel", "match")});
	RecordCommands();
	// Only row 0 exists, so an index past the end and a negative one both return false, and no
	// command is sent.
	EXPECT_FALSE(Palette->PlaceRow(5));
	EXPECT_FALSE(Palette->PlaceRow(-1));
	EXPECT_TRUE(Ran.IsEmpty());
	EXPECT_TRUE(Palette->PlaceRow(0));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), R"(place_asset {"asset_id":"srv-1","location":[1,2,0],"rotation_deg":[0,0,0]})");

	// A project row goes by its path; a refusal shows its message and keeps the rows.
	CacheProject({LibraryAsset(TEXT("lib-imported"), TEXT("Oak Barrel Stand"))});
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("lib-imported"), TEXT("/Game/Tesku/SM_Stand.SM_Stand")}}; };
	// New text replaces the rows the service gave for the old query. After this the only row is
	// the imported stand, so index 0 means that one.
	Palette->SetSearchText(TEXT("stand"));
	Ran.Reset();
	FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
	{
		Ran.Add(Name.ToString() + TEXT(" ") + FString(UTF8_TO_TCHAR(JsonText(Params).c_str())));
		// Returning true with an error makes this the command's answer, so the real placement
		// never runs.
		OutAnswer = MakeError(FTeskuError::InvalidParams(TEXT("There is no Static Mesh at /Game/Tesku/SM_Stand.SM_Stand.")));
		return true;
	});
	EXPECT_FALSE(Palette->PlaceRow(0));
	// An asset already in the project is named by its path in place of its id, so placing it needs
	// no download.
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), R"(place_asset {"asset_path":"/Game/Tesku/SM_Stand.SM_Stand","location":[1,2,0],"rotation_deg":[0,0,0]})");
	EXPECT_EQ(Utf8(Help()), "There is no Static Mesh at /Game/Tesku/SM_Stand.SM_Stand.");
	EXPECT_EQ(Palette->GetRows().Num(), 1);
}

TEST_F(FPaletteTest, TheServiceIsAskedOnceAPauseOrTabAndOnlyForTheCurrentQuery)
{
	ASSERT_NE(Service.Start(), 0);
	// Answers the search route from the assets added below, so the rows come from a real request
	// over HTTP.
	FFakeLibrary Library{Service};
	// The search's rows join a model's mesh and its material by name.
	Library.AddAsset({.Id = "srv-barrel", .Name = "Oak Barrel thing", .TextScore = 0.95});
	Library.AddAsset({.Id = "srv-barrel-mesh", .Name = "Oak Barrel thing", .Kind = "MESH", .TextScore = 0.95});
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});
	const TSharedRef<STeskuPalette> Palette = MakePalette(FTransform::Identity, true);
	PaletteHelp = Palette;
	const std::string SearchRoute = std::string(FFakeService::ApiPath) + "/mcp/library/search/text";

	// Typing with pauses shorter than 0.6 s asks nothing.
	for (const TCHAR* Typed : {TEXT("o"), TEXT("oa"), TEXT("oak"), TEXT("oak "), TEXT("oak b")})
	{
		Palette->SetSearchText(Typed);
		UE::Testing::AdvanceMonotonicClock(0.3);
		FSlateApplication::Get().Tick();
	}
	EXPECT_EQ(Service.Count("POST", SearchRoute), 0u);
	EXPECT_TRUE(Palette->GetSearchJobId().IsEmpty());

	// A pause: one job, with exactly the query as its parameters.
	UE::Testing::AdvanceMonotonicClock(0.7);
	FSlateApplication::Get().Tick();
	ASSERT_FALSE(Palette->GetSearchJobId().IsEmpty());
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Palette->GetSearchJobId());
	ASSERT_TRUE(Job.IsValid());
	EXPECT_EQ(Utf8(Job->Kind), "palette_search");
	EXPECT_EQ(JsonText(Job->Params), R"({"query":"oak b"})");
	// The palette clears its job id when it has dealt with the answer, so an empty id is the sign
	// that the rows can be read.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Palette]() { return Palette->GetSearchJobId().IsEmpty(); }, 30.0));
	EXPECT_EQ(RowsOf(*Palette), "2 srv-barrel Oak Barrel thing|");
	EXPECT_EQ(Service.Count("POST", SearchRoute), 1u);

	// The same query in capitals asks nothing more; Tab forces a search.
	Palette->SetSearchText(TEXT("OAK B"));
	UE::Testing::AdvanceMonotonicClock(1.0);
	FSlateApplication::Get().Tick();
	EXPECT_TRUE(Palette->GetSearchJobId().IsEmpty());
	// Tab starts at once, without the pause and even for a query already asked.
	ASSERT_TRUE(FSlateTesting::PressKey(TeskuUi::FindTagged(Palette, TEXT("Palette.Search")).ToSharedRef(), EKeys::Tab));
	ASSERT_FALSE(Palette->GetSearchJobId().IsEmpty());

	// The query changes while the search runs: its answer is dropped and the message clears.
	Palette->SetSearchText(TEXT("oak barrel"));
	ASSERT_TRUE(UE::Testing::PumpUntil([&Palette]() { return Palette->GetSearchJobId().IsEmpty(); }, 30.0));
	EXPECT_EQ(RowsOf(*Palette), "");
	EXPECT_EQ(Utf8(Help()), "0 results. Enter places the highlighted one; Tab asks Tesku's search.");

	// A refused key shows the job's error; the key is nowhere in the job's snapshot.
	Service.Enqueue("POST", SearchRoute, FFakeResponse::Error(401, "unauthorized", "Invalid API key"));
	ASSERT_TRUE(FSlateTesting::PressKey(TeskuUi::FindTagged(Palette, TEXT("Palette.Search")).ToSharedRef(), EKeys::Tab));
	// The job is looked up while the search still runs. Its id is cleared from the palette at the
	// end, and the error could then no longer be reached that way.
	const TSharedPtr<FTeskuJob> Refused = FTeskuJobManager::Get().Find(Palette->GetSearchJobId());
	ASSERT_TRUE(Refused.IsValid());
	ASSERT_TRUE(UE::Testing::PumpUntil([&Palette]() { return Palette->GetSearchJobId().IsEmpty(); }, 30.0));
	EXPECT_EQ(Help(), Refused->GetError().Message);
	EXPECT_FALSE(Help().IsEmpty());
	EXPECT_EQ(JsonText(Refused->Params).find("qoj_test"), std::string::npos);
}

TEST_F(FPaletteTest, WithoutAKeyTheSearchSaysSoAndAPaletteClosedMidSearchIsLeftAlone)
{
	// Held in a pointer and not a reference, because the test has to let go of the palette later
	// on.
	TSharedPtr<STeskuPalette> Palette = MakePalette(FTransform::Identity, true);
	PaletteHelp = Palette;
	Palette->SetSearchText(TEXT("oak"));
	ASSERT_TRUE(FSlateTesting::PressKey(TeskuUi::FindTagged(Palette.ToSharedRef(), TEXT("Palette.Search")).ToSharedRef(), EKeys::Tab));
	EXPECT_EQ(Utf8(Help()), "Tesku's search needs your API key (Tesku tab > settings).");
	// The query is noted as asked even though no job was started for want of a key.
	EXPECT_EQ(Utf8(Palette->GetLastServiceQuery()), "oak");
	EXPECT_TRUE(Palette->GetSearchJobId().IsEmpty());
	// Three characters were enough to ask, two are not. The last query staying "oak" shows that
	// Tab doesn't get round this minimum.
	Palette->SetSearchText(TEXT("oa"));
	ASSERT_TRUE(FSlateTesting::PressKey(TeskuUi::FindTagged(Palette.ToSharedRef(), TEXT("Palette.Search")).ToSharedRef(), EKeys::Tab));
	EXPECT_EQ(Utf8(Palette->GetLastServiceQuery()), "oak") << "two characters ask nothing";

	ASSERT_NE(Service.Start(), 0);
	Service.Enqueue("POST", std::string(FFakeService::ApiPath) + "/mcp/library/search/text", FFakeResponse::Json(200, R"({"results": []})"));
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
		{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});
	Palette->SetSearchText(TEXT("oak"));
	// Started directly, without a pause or Tab. It runs although "oak" is already the last query
	// noted, and this time there is a key, so a job exists.
	Palette->StartServiceSearch();
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Palette->GetSearchJobId());
	ASSERT_TRUE(Job.IsValid());
	// A weak pointer can tell whether the palette has died without keeping it alive.
	const TWeakPtr<STeskuPalette> Gone = Palette;
	Palette.Reset();
	PaletteHelp.Reset();
	// The window is the last owner, and Slate holds the window too since it was added to the
	// application. It must be destroyed there as well as released here before the palette can go.
	FSlateApplication::Get().DestroyWindowImmediately(PaletteWindow.ToSharedRef());
	PaletteWindow.Reset();
	EXPECT_FALSE(Gone.IsValid());
	// The test's own reference keeps the job readable after the palette has gone. Its answer
	// arrives with no widget left to show it, and the job must still reach its end.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0)) << "the job ends on its own";
}
