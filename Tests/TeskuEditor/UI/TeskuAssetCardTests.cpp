// The asset card: its record (through asset_card and as the window reads it), what the window shows
// and sends for each kind of asset, the one window it keeps, and its geometry.
#include "Library/LibraryToolTest.h"

#include "Engine/StaticMesh.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Support/TeskuPanelConformance.h"
#include "TeskuAssetUserData.h"
#include "Testing/ContentBrowserTesting.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// Fixture over the library tool tests that stands between the card and the commands it sends.
	// The registry's interceptor records each command in Sent, then refuses it, swallows it or
	// lets it through, depending on Refusal and bSwallow; notifications land in Notes instead of
	// on screen. A test usually calls UseFixture for the library, opens the card, arranges its
	// window, clicks a tagged button and reads Sent or Notes.
	class FTeskuAssetCardTest : public FLibraryToolTest
	{
	protected:
		// The base fixture comes up first. The style and both hooks follow once Slate exists,
		// because the widgets a test opens need them.
		void SetUp() override
		{
			FLibraryToolTest::SetUp();
			if (!FSlateApplication::IsInitialized()) { FSlateApplication::Create(); }
			FTeskuStyle::Create();
			UE::Testing::ResetContentBrowserSyncs();
			// Returning true ends the command here with OutAnswer as its result; returning false
			// passes it on to the real handler. Recording comes before that choice, so a refused
			// command is in Sent too.
			FTeskuCommandRegistry::Get().SetInterceptor([this](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
			{
				Sent.Add(Name.ToString() + TEXT(" ") + UTF8_TO_TCHAR(JsonText(Params).c_str()));
				// A refusal wins over bSwallow, so a test can leave bSwallow on and still switch
				// to refusals by setting the text.
				if (Refusal.IsEmpty()) { return bSwallow; }
				OutAnswer = MakeError(FTeskuError::InvalidParams(Refusal));
				return true;
			});
			TeskuUi::NotifyHook = [this](const FText& Text, ETeskuNotifyKind Kind, const TArray<FTeskuNotifyButton>& Buttons)
			{
				// The kind is written as its enum number, and a suffix tells that buttons were
				// offered: a failure without buttons reads "2 Library is already busy.".
				Notes.Add(FString::Printf(TEXT("%d %s%s"), (int32)Kind, *Text.ToString(), Buttons.Num() > 0 ? TEXT(" +buttons") : TEXT("")));
			};
		}

		// The card closes while Slate and the style still exist. Both hooks capture this fixture,
		// so they must be cleared before it is destroyed, or a later command or notification would
		// call into freed memory.
		void TearDown() override
		{
			STeskuAssetCard::Close();
			FSlateApplication::Shutdown();
			FTeskuStyle::Shutdown();
			TeskuUi::NotifyHook = nullptr;
			FTeskuCommandRegistry::Get().SetInterceptor(nullptr);
			UE::Testing::ResetContentBrowserSyncs();
			FLibraryToolTest::TearDown();
		}

		/** An imported mesh of the asset with its masses. */
		void Imported(const TCHAR* AssetId, float Authored, float Estimated)
		{
			// For "chair" this gives /Game/Tesku/chair/SM_chair, whose object path
			// SM_chair.SM_chair is what the record reports as imported_path.
			const FString Package = FString::Printf(TEXT("/Game/Tesku/%s/SM_%s"), AssetId, AssetId);
			UStaticMesh* Mesh = SavedMesh(*Package, AssetId, AssetId);
			// The masses are written after SavedMesh has made the mesh, so it has to be saved a
			// second time below for them to reach its package.
			Mesh->GetAssetUserData<UTeskuAssetUserData>()->Physics.AuthoredMassKg = Authored;
			Mesh->GetAssetUserData<UTeskuAssetUserData>()->Physics.EstimatedMassKg = Estimated;
			ASSERT_TRUE(Save(Mesh));
		}

		// An asset with enrichment JSON. The record reports details as true for these and false
		// for an asset made by Asset alone.
		static FTeskuAssetModel Detailed(const TCHAR* Id, const TCHAR* Name, const char* Enrichment)
		{
			FTeskuAssetModel Made = Asset(Id, Name);
			Made.Enrichment = Json(Enrichment);
			return Made;
		}

		/** The fixture library: a project of varied assets, one named only by its id, and the All view's own. */
		void UseFixture()
		{
			// The lists are chosen to test merging. "Wood"/"Matte" repeats "wood"/"matte" in
			// another case and is dropped, the class "none" gives way to its substrate, and a
			// placement may carry a token instead of a value. The results are "wood (matte)",
			// "oak" and "floor", "kitchen".
			FTeskuAssetModel Chair = Detailed(TEXT("chair"), TEXT("Oak Chair"),
				R"({"description_short": "A chair.", "category": {"value": "Seating"}, "subcategory": {"value": "Chairs"}, "tags": ["oak"],)"
				R"("materials": [{"material_class": "wood", "finish": "matte"}, {"material_class": "none", "substrate": "oak"},)"
				R"({"material_class": "Wood", "finish": "Matte"}], "placements": [{"value": "floor"}, {"value": "Floor"}, {"token": "kitchen"}],)"
				R"("dimensions": {"width_meters": 1.5, "depth_meters": 0.45, "height_meters": 2}})");
			Chair.CreatedAt = FDateTime(2025, 3, 5, 10, 0, 0);
			// Dimensions of zero are details without a size: the record has details true, but
			// dimensions_m and size are null.
			FTeskuAssetModel Flat = Detailed(TEXT("flat"), TEXT("Flat"), R"({"dimensions": {"width_meters": 0, "depth_meters": 0, "height_meters": 0}})");
			// Not minted, and without a name. The card falls back to the id "bare" and not to
			// RawName; with no enrichment, the category and tags come from the asset's own fields.
			FTeskuAssetModel Bare = Asset(TEXT("bare"), TEXT(""), false);
			Bare.RawName = TEXT("bare_raw");
			Bare.Category = TEXT("Props");
			Bare.Tags = {TEXT("own")};
			FTeskuAssetModel Tiles = Asset(TEXT("tiles"), TEXT("Tiles"));
			// Urn is passed apart from the project list, so its record knows the project id p2 but
			// has null for the project's name.
			UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Chair, Flat, Bare, Tiles, Asset(TEXT("heavy"), TEXT("Heavy")), Asset(TEXT("ten"), TEXT("Ten"))}),
				ProjectOf(TEXT("p2"), TEXT("P2"), {Asset(TEXT("urn"), TEXT("Urn"))})});
			// True marks a material, false a model. This is what gives tiles the kind "material",
			// and its window has no Place button.
			FTeskuLibraryService::Get().NoteKinds({{TEXT("tiles"), true}, {TEXT("chair"), false}});
			// An authored mass wins over the estimate whichever is larger: 9.94 over 20 for chair
			// and 12.6 over 3 for heavy. An authored 0 counts as not set, so ten gets its estimate
			// of 10.
			Imported(TEXT("chair"), 9.94f, 20.0f);
			Imported(TEXT("ten"), 0.0f, 10.0f);
			Imported(TEXT("heavy"), 12.6f, 3.0f);
		}

		/** The window's visible texts in tree order, and its shown buttons' ids. */
		static std::string Shown(const TSharedRef<SWidget>& Root)
		{
			FString Out;
			FSlateTesting::ForEachWidget(Root, [&Out](const TSharedRef<SWidget>& Widget)
			{
				// A widget can be visible itself under a collapsed parent, so the walk climbs to
				// the root. The return leaves only this widget's callback; the walk goes on with
				// the next one.
				for (TSharedPtr<SWidget> At = Widget; At.IsValid(); At = At->GetParentWidget())
				{
					if (!At->GetVisibility().IsVisible()) { return; }
				}
				// A button is listed by its tag, and a text block directly inside it is skipped
				// below, so a label such as "Star" does not appear beside its id.
				if (Widget->GetTypeAsString() == TEXT("SButton"))
				{
					Out += TEXT("[") + TeskuUi::IdOf(*Widget) + TEXT("] ");
				}
				else if (Widget->GetTypeAsString() == TEXT("STextBlock") && !(Widget->GetParentWidget().IsValid() && Widget->GetParentWidget()->GetTypeAsString() == TEXT("SButton")))
				{
					const FString Text = StaticCastSharedRef<STextBlock>(Widget)->GetText().ToString();
					if (!Text.IsEmpty()) { Out += Text + TEXT(" | "); }
				}
			});
			return Utf8(Out);
		}

		std::string SentText() const { return Utf8(FString::Join(Sent, TEXT("\n"))); }

		// One entry for each command, in the order sent: its name, a space and its parameters as
		// JSON.
		TArray<FString> Sent;
		TArray<FString> Notes;
		// While not empty, each command fails as invalid parameters with this message.
		FString Refusal;
		// With no refusal set, true stops commands after they are recorded and false lets them run
		// for real.
		bool bSwallow = false;
	};
}

// Compares whole JSON strings, so a renamed, missing or moved field fails as surely as a wrong
// value. Fields without a value must be present as null, and lists without entries as [].
TEST_F(FTeskuAssetCardTest, TheRecordNamesEveryFactInOrderWithItsNullRules)
{
	UseFixture();
	struct FCase
	{
		const char* Id;
		const char* Expected;
	};
	// "BARE" asks in another letter case: the asset is still found, asset_id echoes the id as
	// asked, and the name shows the stored "bare". Some pieces use the ~ delimiter because their
	// text can hold a bracket followed by a quote, as in "wood (matte)", which would end a plain
	// raw string.
	const FCase Cases[] = {
		{"chair", R"({"asset_id":"chair","name":"Oak Chair","project_id":"p1","project_name":"Props","created_at":"2025-03-05T10:00:00.000Z",)"
				  R"("minted":true,"mint_state":"minted","kind":"model","thumbnail_path":null,"favourite":false,"details":true,"description":"A chair.",)"
				  R"~("category":"Seating","subcategory":"Chairs","tags":["oak"],"materials":["wood (matte)","oak"],"placements":["floor","kitchen"],)~"
				  R"~("dimensions_m":[1.5,0.45,2],"size":"large","imported_path":"/Game/Tesku/chair/SM_chair.SM_chair","mass_kg":9.9399995803833,)~"
				  R"("newer_asset_id":null})"},
		{"flat", R"({"asset_id":"flat","name":"Flat","project_id":"p1","project_name":"Props","created_at":null,"minted":true,"mint_state":"minted",)"
				 R"("kind":"model","thumbnail_path":null,"favourite":false,"details":true,"description":null,"category":null,"subcategory":null,"tags":[],)"
				 R"("materials":[],"placements":[],"dimensions_m":null,"size":null,"imported_path":null,"mass_kg":null,"newer_asset_id":null})"},
		{"BARE", R"({"asset_id":"BARE","name":"bare","project_id":"p1","project_name":"Props","created_at":null,"minted":false,)"
				 R"("mint_state":"not_minted","kind":"model","thumbnail_path":null,"favourite":false,"details":false,"description":null,"category":"Props",)"
				 R"("subcategory":null,"tags":["own"],"materials":[],"placements":[],"dimensions_m":null,"size":null,"imported_path":null,"mass_kg":null,)"
				 R"("newer_asset_id":null})"},
		{"tiles", R"({"asset_id":"tiles","name":"Tiles","project_id":"p1","project_name":"Props","created_at":null,"minted":true,"mint_state":"minted",)"
				  R"("kind":"material","thumbnail_path":null,"favourite":false,"details":false,"description":null,"category":null,"subcategory":null,)"
				  R"("tags":[],"materials":[],"placements":[],"dimensions_m":null,"size":null,"imported_path":null,"mass_kg":null,"newer_asset_id":null})"},
		{"urn", R"({"asset_id":"urn","name":"Urn","project_id":"p2","project_name":null,"created_at":null,"minted":true,"mint_state":"minted",)"
				R"("kind":"model","thumbnail_path":null,"favourite":false,"details":false,"description":null,"category":null,"subcategory":null,)"
				R"("tags":[],"materials":[],"placements":[],"dimensions_m":null,"size":null,"imported_path":null,"mass_kg":null,"newer_asset_id":null})"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Card = STeskuAssetCard::CardJson(UTF8_TO_TCHAR(Case.Id));
		ASSERT_TRUE(Card.IsValid()) << Case.Id;
		EXPECT_EQ(JsonText(Card), Case.Expected) << Case.Id;
		// The same text is expected from the command, so the tool and the window cannot drift
		// apart in what they report.
		EXPECT_EQ(JsonText(Ok(TEXT("asset_card"), std::string(R"({"asset_id": ")") + Case.Id + "\"}")), Case.Expected) << "the tool answers the same";
	}
	// Masses are stored as float and reported as double: 9.94 comes out as 9.9399995803833 in the
	// record above. These two are therefore compared within 1e-5 rather than as text.
	const TPair<const TCHAR*, double> Masses[] = {{TEXT("ten"), 10.0}, {TEXT("heavy"), 12.6}};
	for (const auto& Mass : Masses) { EXPECT_NEAR(STeskuAssetCard::CardJson(Mass.Key)->GetNumberField(TEXT("mass_kg")), Mass.Value, 1e-5) << Utf8(Mass.Key); }

	// The open view's copy wins over the cache, with the open project's id when its own is empty.
	FTeskuProjectModel Picks = ProjectOf(TEXT("collection:c1"), TEXT("Picks"), {Asset(TEXT("chair"), TEXT("Chair in Picks"))});
	// Without an id of its own, the asset has to take the open project's, which is what the
	// "collection:c1" check below looks for.
	Picks.Assets[0].ProjectId.Empty();
	// The cache is read back from its file and added to, so the fixture's projects stay and chair
	// is now known from two places.
	FTeskuProjectsCache Cache = FTeskuProjectsCache::Load(FPaths::Combine(CacheDir(), TEXT("projects.json"))).StealValue();
	Cache.Projects.Add(Picks);
	UseCache(Cache.Projects);
	Fake.AddCollection({"c1", "Picks", {}, {}});
	ASSERT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": "collection:c1"})")), "<ok>");
	DrainJobs();
	const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
	ASSERT_NE(Open, nullptr);
	if (Open->FindAsset(TEXT("chair")))
	{
		EXPECT_EQ(Utf8(STeskuAssetCard::CardJson(TEXT("chair"))->GetStringField(TEXT("project_id"))), "collection:c1");
	}
	// An unknown id gives a null pointer, not a record full of nulls; callers have to test it
	// before reading fields.
	EXPECT_FALSE(STeskuAssetCard::CardJson(TEXT("nowhere")).IsValid());
}

TEST_F(FTeskuAssetCardTest, OneWindowShowsTheCardAndComesToTheFront)
{
	UseFixture();
	STeskuAssetCard::Open(TEXT("chair"));
	TSharedPtr<SWindow> Window = STeskuAssetCard::GetOpenWindow();
	ASSERT_TRUE(Window.IsValid());
	EXPECT_EQ(Utf8(Window->GetTitle().ToString()), "Oak Chair");
	EXPECT_EQ(Window->GetClientSizeInScreen(), FVector2D(560.0, 520.0));
	// Counted with the first card already open, so the same number after the second Open proves
	// that no window was added.
	const int32 Windows = FSlateApplication::Get().GetTopLevelWindows().Num();

	STeskuAssetCard::Open(TEXT("flat"));
	EXPECT_EQ(STeskuAssetCard::GetOpenWindow(), Window);
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), Windows);
	EXPECT_EQ(Utf8(STeskuAssetCard::OpenAssetId()), "flat");
	EXPECT_EQ(Utf8(Window->GetTitle().ToString()), "Flat");
	// One, although Open has run twice: making the window does not count, only coming back to it
	// does.
	EXPECT_EQ(Window->GetBringToFrontCountForTesting(), 1);
	EXPECT_FALSE(Window->WasLastBringToFrontForcedForTesting());

	// An id nobody knows: its text, no buttons, and the title it had.
	STeskuAssetCard::Open(TEXT("ghost"));
	EXPECT_EQ(Shown(Window.ToSharedRef()), "ghost is not in your Tesku library here: Sync, or open its project. | ");
	EXPECT_EQ(Utf8(Window->GetTitle().ToString()), "Flat");

	// Closing drops the card; the next Open makes a new window.
	const TWeakPtr<STeskuAssetCard> Card = STeskuAssetCard::GetOpenCard();
	// The window goes in steps. Close asks for it, the Tick lets Slate finish, and the test's own
	// strong pointer has to be dropped as well before the weak pointer to the card can expire.
	STeskuAssetCard::Close();
	FSlateApplication::Get().Tick();
	Window.Reset();
	EXPECT_FALSE(Card.IsValid());
	EXPECT_TRUE(STeskuAssetCard::OpenAssetId().IsEmpty());
	STeskuAssetCard::Open(TEXT("ghost"));
	ASSERT_TRUE(STeskuAssetCard::GetOpenWindow().IsValid());
	// A new window has no earlier title to keep, so an unknown id leaves the default one, where
	// the reused window above stayed "Flat".
	EXPECT_EQ(Utf8(STeskuAssetCard::GetOpenWindow()->GetTitle().ToString()), "Tesku asset");
	EXPECT_NE(STeskuAssetCard::GetOpenCard(), Card.Pin());
}

// Reads each card as one string from Shown, then clicks its buttons. Values are formatted for
// people: 0.45 m reads "45 cm", 1.5 m reads "1.50 m" and 9.94 kg reads "9.9 kg".
TEST_F(FTeskuAssetCardTest, RowsBadgesAndButtonsFollowTheAsset)
{
	UseFixture();
	FTeskuAssetModel Old = Asset(TEXT("old"), TEXT("Stool"));
	FTeskuAssetModel New = Asset(TEXT("new"), TEXT("Stool v2"));
	// Sharing a library id makes the two versions of one asset, and the later CreatedAt makes
	// "new" the newer. That is why the card for "old" shows "Newer version available" and an
	// Update button.
	Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-stool");
	Old.CreatedAt = FDateTime(2025, 1, 1);
	New.CreatedAt = FDateTime(2025, 2, 1);
	FTeskuProjectsCache Cache = FTeskuProjectsCache::Load(FPaths::Combine(CacheDir(), TEXT("projects.json"))).StealValue();
	Cache.Projects.Add(ProjectOf(TEXT("p3"), TEXT("Stools"), {Old, New}));
	UseCache(Cache.Projects);
	// Imported, but with neither mass set: its card has no Mass row. Assets not imported yet get a
	// Mass row saying when it will be worked out.
	Imported(TEXT("old"), 0.0f, 0.0f);
	// Set on the service directly, so no command passes the interceptor and Sent stays empty until
	// the first click.
	FTeskuLibraryService::Get().SetFavourite(TEXT("bare"), true);

	struct FCase
	{
		const char* Id;
		const char* Expected;
	};
	// No thumbnail file yet: the picture offers its Retry.
	const FCase Cases[] = {
		{"chair", "[Card.RetryThumbnail] Oak Chair | Sim-ready | In this project | A chair. | Size | 1.50 m wide, 45 cm deep, 2.00 m high | Mass | 9.9 kg | Materials | "
				  "wood (matte), oak | Found | floor, kitchen | Category | Seating / Chairs | Tags | oak | Sim-ready | Yes: real-world size, physics and "
				  "metadata | Project | Props | Added | 5 Mar 2025 | In this project | /Game/Tesku/chair/SM_chair.SM_chair | "
				  "[Card.Favourite] [Card.Place] [Card.Browse] "},
		{"tiles", "[Card.RetryThumbnail] Tiles | Material | Mass | Worked out from its size and materials when it is imported | Sim-ready | A material: maps with no mesh | "
				  "Project | Props | In this project | Not yet | Details | Tesku has not sent this asset's details yet; they fill in as they arrive. | "
				  "[Card.Favourite] [Card.Import] "},
		{"bare", "[Card.RetryThumbnail] bare | Starred | Mass | Worked out from its size and materials when it is imported | Category | Props | Tags | own | Sim-ready | "
				 "Not yet: it imports without physics or real-world scale | Project | Props | In this project | Not yet | Details | Tesku has not sent "
				 "this asset's details yet; they fill in as they arrive. | [Card.Favourite] [Card.Import] [Card.Place] "},
		{"old", "[Card.RetryThumbnail] Stool | Sim-ready | In this project | Newer version available | Sim-ready | Yes: real-world size, physics and metadata | Project | "
				"Stools | Added | 1 Jan 2025 | In this project | /Game/Tesku/old/SM_old.SM_old | Details | Tesku has not sent this asset's details "
				"yet; they fill in as they arrive. | [Card.Favourite] [Card.Place] [Card.Update] [Card.Browse] "},
	};
	// The order matters: "old" comes last and is the card still open when the clicks below begin.
	for (const FCase& Case : Cases)
	{
		STeskuAssetCard::Open(UTF8_TO_TCHAR(Case.Id));
		const TSharedPtr<SWindow> Window = STeskuAssetCard::GetOpenWindow();
		ASSERT_TRUE(Window.IsValid());
		FSlateApplication::Get().ArrangeWindow(Window.ToSharedRef());
		EXPECT_EQ(Shown(Window.ToSharedRef()), Case.Expected) << Case.Id;
	}

	// What each button sends; the favourite sends the opposite of what it shows.
	bSwallow = true;
	const TSharedRef<SWindow> Window = STeskuAssetCard::GetOpenWindow().ToSharedRef();
	for (const TCHAR* Id : {TEXT("Card.Favourite"), TEXT("Card.Place"), TEXT("Card.Update")})
	{
		// Arranged and looked up afresh for each click, because an action can rebuild the content
		// and leave an earlier button pointer stale.
		FSlateApplication::Get().ArrangeWindow(Window);
		const TSharedPtr<SWidget> Button = TeskuUi::FindTagged(Window, Id);
		ASSERT_TRUE(Button.IsValid()) << Utf8(Id);
		ASSERT_TRUE(FSlateTesting::Click(Button.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	}
	// Starred in the set-up, so its favourite button must send false, where the unstarred "old"
	// sent true.
	STeskuAssetCard::Open(TEXT("bare"));
	FSlateApplication::Get().ArrangeWindow(Window);
	for (const TCHAR* Id : {TEXT("Card.Favourite"), TEXT("Card.Import")})
	{
		ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, Id).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
		FSlateApplication::Get().ArrangeWindow(Window);
	}
	// Only the clicks are here, so opening and showing cards sent nothing. Update and Import send
	// a list even for a single asset.
	EXPECT_EQ(SentText(), "set_favourite {\"asset_id\":\"old\",\"favourite\":true}\n"
						  "place_asset {\"asset_id\":\"old\"}\n"
						  "update_assets {\"asset_ids\":[\"old\"]}\n"
						  "set_favourite {\"asset_id\":\"bare\",\"favourite\":false}\n"
						  "import_assets {\"asset_ids\":[\"bare\"],\"spawn\":false,\"queue\":true}");
	EXPECT_TRUE(Notes.IsEmpty());

	// A refused action shows its message; the card stays open and is built again.
	Refusal = TEXT("Library is already busy.");
	// Held weakly, so the test does not keep the old button alive; its expiry is the proof that
	// the content was replaced.
	const TWeakPtr<SWidget> Before = TeskuUi::FindTagged(Window, TEXT("Card.Place"));
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, TEXT("Card.Place")).ToSharedRef()));
	EXPECT_EQ(Utf8(FString::Join(Notes, TEXT("\n"))), "2 Library is already busy.");
	EXPECT_EQ(STeskuAssetCard::GetOpenWindow(), Window);
	EXPECT_FALSE(Before.IsValid()) << "the content was built anew";
	EXPECT_TRUE(TeskuUi::FindTagged(Window, TEXT("Card.Place")).IsValid());
}

// Leaves bSwallow off, so set_favourite really runs and the card learns of it from the library's
// event, not from its own button.
TEST_F(FTeskuAssetCardTest, AChangeRebuildsTheCardAndBrowseSyncsOnlyAKnownAsset)
{
	UseFixture();
	STeskuAssetCard::Open(TEXT("chair"));
	const TSharedRef<SWindow> Window = STeskuAssetCard::GetOpenWindow().ToSharedRef();
	FSlateApplication::Get().ArrangeWindow(Window);
	EXPECT_EQ(Utf8(StaticCastSharedPtr<SButton>(TeskuUi::FindTagged(Window, TEXT("Card.Favourite")))->GetChildren()->Num() > 0 ? "ok" : ""), "ok");
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("Star")).IsValid());

	// A star saved elsewhere shows after the library's change event.
	ASSERT_EQ(Code(Run(TEXT("set_favourite"), R"({"asset_id": "chair"})")), "<ok>");
	FSlateApplication::Get().ArrangeWindow(Window);
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("Unstar")).IsValid());
	EXPECT_TRUE(FSlateTesting::FindText(Window, TEXT("Starred")).IsValid());

	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, TEXT("Card.Browse")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	TArray<UE::Testing::FContentBrowserSync> Syncs = UE::Testing::ContentBrowserSyncs();
	ASSERT_EQ(Syncs.Num(), 1);
	ASSERT_EQ(Syncs[0].Assets.Num(), 1);
	EXPECT_EQ(Utf8(Syncs[0].Assets[0].GetObjectPathString()), "/Game/Tesku/chair/SM_chair.SM_chair");
	EXPECT_FALSE(Syncs[0].bAllowLockedBrowsers);
	EXPECT_TRUE(Syncs[0].bFocusContentBrowser);

	// A path the registry no longer knows syncs nothing.
	UE::Testing::ResetContentBrowserSyncs();
	// The hook still reports chair as imported, so Browse stays on the card and can be clicked,
	// but the path leads to no asset. The card is opened again below to read it.
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("chair"), TEXT("/Game/Gone/SM_Gone.SM_Gone")}}; };
	STeskuAssetCard::Open(TEXT("chair"));
	FSlateApplication::Get().ArrangeWindow(Window);
	ASSERT_TRUE(FSlateTesting::Click(TeskuUi::FindTagged(Window, TEXT("Card.Browse")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(UE::Testing::ContentBrowserSyncs().Num(), 0);
}

// Places the window at the origin, then measures screen rectangles relative to the card, so the
// expected numbers are plain pixel distances inside its 560 x 520 area.
TEST_F(FTeskuAssetCardTest, TheLayoutKeepsItsMarginsAndCollapsedButtonsTakeNoRoom)
{
	UseFixture();
	STeskuAssetCard::Open(TEXT("chair"));
	const TSharedRef<SWindow> Window = STeskuAssetCard::GetOpenWindow().ToSharedRef();
	Window->MoveWindowTo(FVector2D(0.0, 0.0));
	FSlateApplication::Get().ArrangeWindow(Window);
	FSlateApplication::Get().ArrangeWindow(Window);
	const TSharedRef<SWidget> Card = STeskuAssetCard::GetOpenCard().ToSharedRef();
	const FSlateRect Whole = FTeskuTaggedWidget::ScreenRect(*Card);
	EXPECT_EQ(Whole.GetSize(), FVector2D(560.0, 520.0));
	const TSharedRef<SWidget> Scroll = FSlateTesting::FindFirstByType(Card, TEXT("SScrollBox")).ToSharedRef();
	// Margins of 12 on the left and right leave the scroll box 536 of the 560 pixels.
	EXPECT_FLOAT_EQ(FTeskuTaggedWidget::ScreenRect(*Scroll).Left - Whole.Left, 12.0f);
	EXPECT_FLOAT_EQ(FTeskuTaggedWidget::ScreenRect(*Scroll).Top - Whole.Top, 12.0f);
	EXPECT_FLOAT_EQ(Whole.Right - FTeskuTaggedWidget::ScreenRect(*Scroll).Right, 12.0f);

	const TSharedRef<SWidget> Label = FSlateTesting::FindText(Card, TEXT("Mass")).ToSharedRef();
	EXPECT_FLOAT_EQ(FTeskuTaggedWidget::ScreenRect(*Label->GetParentWidget()).GetSize().X, 96.0f);
	const TSharedPtr<SWidget> Picture = FSlateTesting::FindFirstByType(Card, TEXT("STeskuThumbnail"));

	// Favourite, Place and Browse show; Import and Update between them take no room.
	const FSlateRect Favourite = FTeskuTaggedWidget::ScreenRect(*TeskuUi::FindTagged(Card, TEXT("Card.Favourite")));
	const FSlateRect Place = FTeskuTaggedWidget::ScreenRect(*TeskuUi::FindTagged(Card, TEXT("Card.Place")));
	const FSlateRect Browse = FTeskuTaggedWidget::ScreenRect(*TeskuUi::FindTagged(Card, TEXT("Card.Browse")));
	// Exactly one gap of 6. A collapsed button whose slot kept its padding would widen the
	// distance between its neighbours.
	EXPECT_NEAR(Place.Left - Favourite.Right, 6.0f, 0.01f);
	EXPECT_NEAR(Browse.Left - Place.Right, 6.0f, 0.01f);
	EXPECT_NEAR(Favourite.Left - Whole.Left, 12.0f, 0.01f);
	ASSERT_TRUE(Picture.IsValid());
	const FSlateRect PictureRect = FTeskuTaggedWidget::ScreenRect(*Picture);
	EXPECT_NEAR(PictureRect.GetSize().X, 220.0f, 0.01f);
	EXPECT_NEAR(PictureRect.Left - Whole.Left, 12.0f, 0.01f);
	// Counted from the card's left edge, the name starts at 12 + 220 + 12 = 244.
	EXPECT_NEAR(FTeskuTaggedWidget::ScreenRect(*FSlateTesting::FindText(Card, TEXT("Oak Chair"))).Left - PictureRect.Right, 12.0f, 0.01f)
		<< "12 between the picture and the name";
	EXPECT_TRUE(TeskuUi::FindTagged(Card, TEXT("Card.RetryThumbnail")).IsValid());
}

TEST_F(FTeskuAssetCardTest, TheCardsControlsMeetThePanelRules)
{
	UseFixture();
	EXPECT_EQ(STeskuAssetCard::UiActions().Num(), 4);
	EXPECT_EQ(Utf8(FString::Join(STeskuAssetCard::UiInputs(), TEXT(" "))), "Card.Browse Card.RetryThumbnail");
	// This asset is imported and has a newer version, so Place, Update and Browse are on show
	// together when the names are checked.
	STeskuAssetCard::Open(TEXT("old"));
	const TSharedRef<SWidget> Card = STeskuAssetCard::GetOpenCard().ToSharedRef();
	FSlateApplication::Get().ArrangeWindow(STeskuAssetCard::GetOpenWindow().ToSharedRef());
	// The check runs again on the right only if it fails, to print what it found.
	EXPECT_TRUE(FTeskuPanelConformance::CheckNamed(Card).IsEmpty()) << Utf8(FString::Join(FTeskuPanelConformance::CheckNamed(Card), TEXT("\n")));
	const FTeskuPanelTables Tables{TEXT("STeskuAssetCard"), STeskuAssetCard::UiActions(), STeskuAssetCard::UiInputs()};
	EXPECT_TRUE(FTeskuPanelConformance::CheckCommands(Tables).IsEmpty()) << Utf8(FString::Join(FTeskuPanelConformance::CheckCommands(Tables), TEXT("\n")));
}
