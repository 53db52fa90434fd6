// The local library view's tiles and actions: tooltips and badges, the picture from the look's
// thumbnail or the engine's, the size-and-mass line, placing in front of the viewport, the menu's
// sections, looks, copy, browse, re-index and dragging.
#include "LocalLibraryTest.h"

#include "AssetThumbnail.h"
#include "Components/StaticMeshComponent.h"
#include "DragAndDrop/AssetDragDropOp.h"
#include "Editor.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Framework/Testing/SlateControlTesting.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformApplicationMisc.h"
#include "LevelEditorViewport.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "TeskuAssetUserData.h"
#include "Testing/AssetThumbnailTesting.h"
#include "Testing/ContentBrowserTesting.h"
#include "Testing/LevelViewportTesting.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/SNullWidget.h"

namespace
{
	// Drives the local library view through its tiles, menus and drag handler and checks what
	// comes out: tooltips, picture widgets, recorded commands, clipboard text and Content Browser
	// syncs. The view tests import their meshes first and call MakeView after, because the tiles
	// are made when its window is laid out. Commands are caught by an interceptor that appends to
	// Ran, so a test reads there what the view asked for. Menus act on the selection, so a test
	// selects first and makes the menu next.
	class FLocalTileTest : public FLocalLibraryViewTest
	{
	protected:
		void TearDown() override
		{
			// Stays null in tests that never call Shown. The menu's window goes before the base
			// fixture releases the view the menu was made from.
			if (MenuWindow.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(MenuWindow.ToSharedRef()); }
			MenuWindow.Reset();
			FLocalLibraryViewTest::TearDown();
		}

		/** The menu in a shown window, laid out, so that its submenus open on hover. */
		TSharedPtr<SWidget> Shown(const TSharedPtr<SWidget>& Menu)
		{
			// A second call replaces the first window, so one menu window at most is left for
			// TearDown to close.
			if (MenuWindow.IsValid()) { FSlateApplication::Get().DestroyWindowImmediately(MenuWindow.ToSharedRef()); }
			MenuWindow = SNew(SWindow).ClientSize(FVector2D(300.0, 400.0))[Menu.ToSharedRef()];
			FSlateApplication::Get().AddWindow(MenuWindow.ToSharedRef());
			FSlateApplication::Get().ArrangeWindow(MenuWindow.ToSharedRef());
			return Menu;
		}

		TSharedRef<SWidget> TileWidget(const TCHAR* AssetName) const
		{
			// The id is built from the asset's name, such as SM_Crate, while TileNamed and Select
			// take the display name, such as Crate.
			const TSharedPtr<SWidget> Tile = FindIn(FString(TEXT("Local.Tile.")) + AssetName);
			EXPECT_TRUE(Tile.IsValid()) << Utf8(AssetName);
			// A missing tile fails the test here, and the null widget lets the caller go on:
			// searches inside it find nothing instead of dereferencing null.
			return Tile.IsValid() ? Tile.ToSharedRef() : SNullWidget::NullWidget;
		}

		/** Whether the badge holding that text is shown on the tile. */
		bool ShowsBadge(const TCHAR* AssetName, const TCHAR* Text) const
		{
			const TSharedPtr<SWidget> Label = FSlateTesting::FindText(TileWidget(AssetName), Text);
			// Finding the text is not enough, since visibility is read from the widget around it.
			// False therefore means either no such text or a hidden badge.
			return Label.IsValid() && Label->GetParentWidget()->GetVisibility().IsVisible();
		}

		/** Commands are recorded; spawn_static_mesh also puts a 1 m cube where it was asked. */
		void SpawnCubes(const TCHAR* Refusal = nullptr)
		{
			// The lambda keeps the Refusal pointer without copying the text, so pass a literal or
			// a string that outlives the interceptor. The base TearDown clears the interceptor,
			// which also holds this fixture.
			FTeskuCommandRegistry::Get().SetInterceptor([this, Refusal](FName Name, const TSharedPtr<FJsonObject>& Params, FTeskuCommandResult& OutAnswer)
			{
				// Recorded before the refusal check, so a refused command still counts in Ran.
				Ran.Add(Name.ToString() + TEXT(" ") + FString(UTF8_TO_TCHAR(JsonText(Params).c_str())));
				if (Refusal)
				{
					OutAnswer = MakeError(FTeskuError::InvalidParams(Refusal));
					return true;
				}
				const TArray<TSharedPtr<FJsonValue>>* Location = nullptr;
				if (Name == FName(TEXT("spawn_static_mesh")) && Params->TryGetArrayField(TEXT("location"), Location))
				{
					// The command speaks in metres and the world in centimetres: [3,0,0.5] becomes
					// (300, 0, 50).
					const FVector At((*Location)[0]->AsNumber() * 100.0, (*Location)[1]->AsNumber() * 100.0, (*Location)[2]->AsNumber() * 100.0);
					Cube(At, FVector::OneVector);
				}
				// Every other command, and a spawn after its cube is placed, succeeds with an
				// empty object.
				OutAnswer = MakeValue(MakeShared<FJsonObject>());
				return true;
			});
		}

		TSharedPtr<SWindow> MenuWindow;

		static void Cube(const FVector& At, const FVector& Scale)
		{
			// At is the cube's middle, not its base, and the engine's cube is 100 cm on each side,
			// so Scale reads as metres.
			AStaticMeshActor* Actor = GEditor->GetEditorWorldContext().World()->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(),
				FTransform(FRotator::ZeroRotator, At, Scale));
			Actor->GetStaticMeshComponent()->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube")));
		}
	};
}

// Whole tooltips are compared, so the order of the lines and the absence of lines without a value
// are both checked: the bare crate keeps only its name, path and hint.
TEST_F(FLocalTileTest, TooltipsAndBadgesTellWhatTheAssetIs)
{
	// The looks tag counts the looks besides the original, so 2 is shown as 3. The mass 1.84 is
	// shown as 1.8, and desk_lamp as "Desk lamp".
	Imported(TEXT("SM_Brass_Lamp"), Tags(TEXT("lamp"), TEXT("Brass Lamp"), {{TEXT("TeskuCategory"), TEXT("desk_lamp")},
		{TEXT("TeskuMaterials"), TEXT("metal,glass")}, {TEXT("TeskuDimensionsCm"), TEXT("30 x 20 x 45")}, {TEXT("TeskuMassKg"), TEXT("1.84")},
		{TEXT("TeskuPlacements"), TEXT("tabletop")}, {TEXT("TeskuConditions"), TEXT("worn,dusty")}, {TEXT("TeskuLooks"), TEXT("2")},
		{TEXT("TeskuSimReady"), TEXT("SIM_READY")}, {TEXT("TeskuSizeCm"), TEXT("45")}}));
	Imported(TEXT("SM_Crate"), Tags(TEXT("crate"), TEXT("Crate"), {{TEXT("TeskuSimReady"), TEXT("colliders_only")}}));
	MakeView();

	EXPECT_EQ(Utf8(TileWidget(TEXT("SM_Brass_Lamp"))->GetToolTipText().ToString()),
		"Brass Lamp\nCategory: Desk lamp\nMaterials: metal, glass\nSize: 30 x 20 x 45 cm\nMass: 1.8 kg\nFound: tabletop\nCondition: worn, dusty\n"
		"Looks: 3\n/Game/Tesku/SM_Brass_Lamp.SM_Brass_Lamp\nDouble-click to place in front of the viewport; drag into the level or Content Browser.");
	EXPECT_EQ(Utf8(TileWidget(TEXT("SM_Crate"))->GetToolTipText().ToString()),
		"Crate\n/Game/Tesku/SM_Crate.SM_Crate\nDouble-click to place in front of the viewport; drag into the level or Content Browser.");
	EXPECT_TRUE(ShowsBadge(TEXT("SM_Brass_Lamp"), TEXT("3 looks")));
	EXPECT_TRUE(ShowsBadge(TEXT("SM_Brass_Lamp"), TEXT("Sim-ready")));
	EXPECT_TRUE(FSlateTesting::FindText(TileWidget(TEXT("SM_Brass_Lamp")), TEXT("45 cm \u00B7 1.8 kg")).IsValid());
	// With no looks tag only the original is left, and one look earns no badge.
	EXPECT_FALSE(ShowsBadge(TEXT("SM_Crate"), TEXT("1 looks")));
	EXPECT_FALSE(ShowsBadge(TEXT("SM_Crate"), TEXT("Sim-ready"))) << "colliders only is not sim-ready";
}

TEST_F(FLocalTileTest, ThePictureIsTheDefaultLooksThumbnailElseTheEnginesOwn)
{
	// Set before Effective() is read on the next line, so that the thumbnail is written below the
	// test's project.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), Project / TEXT("Cache")}});
	const FString Dir = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*Dir, true);
	// The content is no real image. The test checks which widget the tile picks, and for that the
	// file only has to exist.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("png"), *FPaths::Combine(Dir, TEXT("look-7.png"))));
	// Comes after the file is written and before MakeView, so the tiles are made against a freshly
	// reset service.
	FTeskuLibraryService::Get().Reset();
	// The file is named after the default look's id, look-7, not after the asset's own id, rusty.
	Imported(TEXT("SM_Rusty"), Tags(TEXT("rusty"), TEXT("Rusty"), {{TEXT("TeskuDefaultLookAssetId"), TEXT("look-7")}, {TEXT("TeskuCategory"), TEXT("tools")}}));
	Imported(TEXT("SM_Plain"), Tags(TEXT("plain"), TEXT("Plain")));
	MakeView();

	const TSharedPtr<SWidget> Look = FSlateTesting::FindFirstByType(TileWidget(TEXT("SM_Rusty")), TEXT("STeskuThumbnail"));
	ASSERT_TRUE(Look.IsValid());
	EXPECT_FALSE(FSlateTesting::FindFirstByType(TileWidget(TEXT("SM_Rusty")), TEXT("SAssetThumbnail")).IsValid());
	// 116 is the thumbnail side at tile scale 1.0, which SetUp restores.
	EXPECT_EQ(Look->GetDesiredSize(), FVector2D(116.0, 116.0));

	const TSharedPtr<SWidget> Engine = FSlateTesting::FindFirstByType(TileWidget(TEXT("SM_Plain")), TEXT("SAssetThumbnail"));
	ASSERT_TRUE(Engine.IsValid()) << "no thumbnail file: the engine draws the mesh";
	const TOptional<UE::Testing::FAssetThumbnailWidgetRecord> Record = UE::Testing::ReadAssetThumbnailWidget(Engine.ToSharedRef());
	ASSERT_TRUE(Record.IsSet());
	EXPECT_EQ(Utf8(Record->AssetData.GetObjectPathString()), "/Game/Tesku/SM_Plain.SM_Plain");
	EXPECT_EQ(Record->Size, FIntPoint(116, 116));
	EXPECT_TRUE(Record->bAllowFadeIn);
	const TSharedPtr<FAssetThumbnailPool> Pool = Record->Pool.Pin();
	ASSERT_EQ(Pool, View->GetThumbnailPool()) << "one pool per view";
	// The pool's limits bound what a large grid may cost: 128 thumbnails held, 5 ms of drawing a
	// frame and 3 real-time thumbnails a frame.
	EXPECT_EQ(Pool->GetNumInPool(), 128u);
	EXPECT_DOUBLE_EQ(Pool->GetMaxFrameTimeAllowance(), 0.005);
	EXPECT_EQ(Pool->GetMaxRealTimeThumbnailsPerFrame(), 3u);
}

// SizeAndMassText is static and needs only an asset's two numbers, so this test has no fixture or
// window.
TEST(LocalLibraryTiles, TheSizeAndMassLineComparesTheStoredValues)
{
	struct FCase { float SizeCm; float MassKg; const TCHAR* Line; };
	// The unit and the decimals are chosen from the stored value before rounding. 99.6 is below
	// 100, so it stays in centimetres and rounds to "100 cm", while 100.0 becomes "1.0 m".
	// Likewise 9.96 keeps its decimal as "10.0 kg" and 10.0 loses it. Zero means no value: that
	// part and the dot are dropped.
	const FCase Cases[] = {
		{45.0f, 3.4f, TEXT("45 cm \u00B7 3.4 kg")},
		{250.0f, 120.0f, TEXT("2.5 m \u00B7 120 kg")},
		{0.0f, 0.4f, TEXT("0.4 kg")},
		{80.0f, 0.0f, TEXT("80 cm")},
		{99.6f, 9.96f, TEXT("100 cm \u00B7 10.0 kg")},
		{100.0f, 10.0f, TEXT("1.0 m \u00B7 10 kg")},
		{0.0f, 0.0f, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuLocalAsset Asset;
		Asset.SizeCm = Case.SizeCm;
		Asset.MassKg = Case.MassKg;
		EXPECT_EQ(STeskuLocalLibrary::SizeAndMassText(Asset).ToString(), FString(Case.Line)) << Case.SizeCm << " " << Case.MassKg;
	}
}

TEST_F(FLocalTileTest, PlacingGoesOnWhatLiesAheadOfTheCameraInMetres)
{
	Imported(TEXT("SM_Crate"), Tags(TEXT("crate"), TEXT("Crate")));
	Imported(TEXT("SM_Box"), Tags(TEXT("box"), TEXT("Box")));
	FLevelEditorViewportClient* Client = GCurrentLevelEditingViewportClient;
	ASSERT_NE(Client, nullptr);
	// The camera stands 200 cm up and looks level along +X, so the point 3 m ahead is (300, 0,
	// 200), sent as [3,0,2].
	Client->SetViewLocation(FVector(0.0, 0.0, 200.0));
	Client->SetViewRotation(FRotator(0.0, 0.0, 0.0));
	STeskuLocalLibrary& Local = MakeView();
	RecordCommands();

	// Nothing below the point 3 m ahead: that point itself.
	ASSERT_TRUE(FSlateTesting::DoubleClick(TileWidget(TEXT("SM_Crate"))));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))),
		R"(spawn_static_mesh {"asset_path":"/Game/Tesku/SM_Crate.SM_Crate","name":"Crate","location":[3,0,2],"select":true})");

	// Over a floor, two placed together: the second lands on the first.
	Ran.Reset();
	// From here a spawn has to leave real geometry, or the second placement would have nothing to
	// land on.
	SpawnCubes();
	// The slab is 10 cm thick around z = -5, so its top lies at 0. It is put in the world directly
	// and leaves Ran empty.
	Cube(FVector(0.0, 0.0, -5.0), FVector(100.0, 100.0, 0.1));
	Select({TEXT("Crate"), TEXT("Box")});
	const TSharedPtr<SWidget> Menu = Local.MakeAssetMenu();
	ASSERT_TRUE(Menu.IsValid());
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Menu, TEXT("Place in level")));
	ASSERT_EQ(Ran.Num(), 2);
	EXPECT_NE(Ran[0].Find(TEXT("\"location\":[3,0,0]")), INDEX_NONE) << Utf8(Ran[0]);
	// The first cube is centred on the floor point and reaches 50 cm above it, hence 0.5. This
	// holds only if each asset's spot is found after the one before it was spawned.
	EXPECT_NE(Ran[1].Find(TEXT("\"location\":[3,0,0.5]")), INDEX_NONE) << Utf8(Ran[1]);

	// A refusal is told; without a level viewport the origin is sent.
	Ran.Reset();
	SpawnCubes(TEXT("There is no Static Mesh at that path."));
	FLevelViewportTesting::CloseAllLevelViewports();
	// Called directly with the asset, because the result is checked too: a refused command returns
	// false.
	EXPECT_FALSE(STeskuLocalLibrary::PlaceInLevel(TileNamed(TEXT("Crate"))->Asset));
	ASSERT_EQ(Ran.Num(), 1);
	EXPECT_NE(Ran[0].Find(TEXT("\"location\":[0,0,0]")), INDEX_NONE) << Utf8(Ran[0]);
	EXPECT_EQ(Utf8(FString::Join(Notes, TEXT("|"))), "2:There is no Static Mesh at that path.");
}

TEST_F(FLocalTileTest, TheMenuFollowsTheSelectionAndItsEntriesActOnAllOfIt)
{
	UStaticMesh* Lamp = Imported(TEXT("SM_Lamp"), Tags(TEXT("lamp"), TEXT("Lamp"), {{TEXT("TeskuLooks"), TEXT("2")}, {TEXT("TeskuLibraryAssetId"), TEXT("lib-lamp")}}));
	Imported(TEXT("SM_Bench"), Tags(TEXT("bench"), TEXT("Bench")));
	Imported(TEXT("SM_Crate"), Tags(TEXT("crate"), TEXT("Crate")));
	// The tag gives the number of looks and this record their names, so the two are set up to
	// agree: two looks besides the original.
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Lamp);
	for (const TCHAR* Name : {TEXT("Rusty"), TEXT("Polished")}) { Record->Looks.AddDefaulted_GetRef().Name = Name; }
	Lamp->AddAssetUserData(Record);
	STeskuLocalLibrary& Local = MakeView();
	RecordCommands();

	EXPECT_FALSE(Local.MakeAssetMenu().IsValid()) << "nothing selected, no menu";

	// One tile with looks: the looks section, "Original" first and marked while no look is active.
	Select({TEXT("Lamp")});
	TSharedPtr<SWidget> Menu = Local.MakeAssetMenu();
	ASSERT_TRUE(Menu.IsValid());
	// Only the hover below needs the window. Entries further down are invoked on menus that are
	// never shown.
	Shown(Menu);
	for (const TCHAR* Text : {TEXT("Asset"), TEXT("Looks"), TEXT("Collections"), TEXT("Tesku data")}) { EXPECT_TRUE(FSlateTesting::FindText(Menu.ToSharedRef(), Text).IsValid()) << Utf8(Text); }
	const TSharedPtr<SWidget> Looks = FSlateControlTesting::HoverSubMenu(Menu, TEXT("Switch look"));
	ASSERT_TRUE(Looks.IsValid()) << Utf8(FSlateTesting::GetLastRefusal());
	for (const TCHAR* Look : {TEXT("Original"), TEXT("Rusty"), TEXT("Polished")}) { EXPECT_TRUE(FSlateControlTesting::FindMenuEntry(Looks, Look).IsValid()) << Utf8(Look); }
	// ActiveLook has not been set yet, and an empty one means the original. The capitals show that
	// case is ignored.
	EXPECT_TRUE(STeskuLocalLibrary::IsLookActive(Record, TEXT("ORIGINAL")));
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Looks, TEXT("Rusty")));
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))), R"(set_look {"asset_path":"/Game/Tesku/SM_Lamp.SM_Lamp","look":"Rusty"})");
	// Set by hand, in place of what set_look would have done to the record. Lower case must still
	// match "Rusty".
	Record->ActiveLook = TEXT("rusty");
	EXPECT_TRUE(STeskuLocalLibrary::IsLookActive(Record, TEXT("Rusty")));
	EXPECT_FALSE(STeskuLocalLibrary::IsLookActive(Record, TEXT("Original")));
	// An asset without a record counts as showing its original look.
	EXPECT_TRUE(STeskuLocalLibrary::IsLookActive(nullptr, TEXT("Original")));

	// Three tiles: no looks section; copy, browse and re-index take all of them in order.
	Select({TEXT("Crate"), TEXT("Lamp"), TEXT("Bench")});
	// Crate, Lamp, Bench is neither the name order nor the import order, so the results below
	// prove that the order of selection is kept.
	Menu = Local.MakeAssetMenu();
	EXPECT_FALSE(FSlateControlTesting::FindMenuEntry(Menu, TEXT("Switch look")).IsValid());
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Local.MakeAssetMenu(), TEXT("Copy reference")));
	FString Copied;
	FPlatformApplicationMisc::ClipboardPaste(Copied);
	// One path a line with Windows line ends, and none after the last.
	EXPECT_EQ(Utf8(Copied), "/Game/Tesku/SM_Crate.SM_Crate\r\n/Game/Tesku/SM_Lamp.SM_Lamp\r\n/Game/Tesku/SM_Bench.SM_Bench");

	// Forgets earlier syncs, so the count below belongs to this entry alone.
	UE::Testing::ResetContentBrowserSyncs();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Local.MakeAssetMenu(), TEXT("Browse to asset")));
	const TArray<UE::Testing::FContentBrowserSync> Syncs = UE::Testing::ContentBrowserSyncs();
	// One sync carries all three assets; a sync for each would leave only the last one selected in
	// the browser.
	ASSERT_EQ(Syncs.Num(), 1);
	ASSERT_EQ(Syncs[0].Assets.Num(), 3);
	EXPECT_EQ(Utf8(Syncs[0].Assets[1].GetObjectPathString()), "/Game/Tesku/SM_Lamp.SM_Lamp");
	EXPECT_FALSE(Syncs[0].bAllowLockedBrowsers);
	EXPECT_TRUE(Syncs[0].bFocusContentBrowser);

	Ran.Reset();
	ASSERT_TRUE(FSlateControlTesting::InvokeMenuEntry(Local.MakeAssetMenu(), TEXT("Update search data")));
	// All paths go into one command, unlike "Place in level", which sends one for each tile.
	EXPECT_EQ(Utf8(FString::Join(Ran, TEXT(", "))),
		R"(reindex_tesku_assets {"asset_paths":["/Game/Tesku/SM_Crate.SM_Crate","/Game/Tesku/SM_Lamp.SM_Lamp","/Game/Tesku/SM_Bench.SM_Bench"]})");
}

TEST_F(FLocalTileTest, ADragTakesTheSelectionElseTheDraggedTile)
{
	Imported(TEXT("SM_Lamp"), Tags(TEXT("lamp"), TEXT("Lamp")));
	Imported(TEXT("SM_Bench"), Tags(TEXT("bench"), TEXT("Bench")));
	Imported(TEXT("SM_Crate"), Tags(TEXT("crate"), TEXT("Crate")));
	STeskuLocalLibrary& Local = MakeView();
	// Calls the handler with an empty geometry and event, so only the tile and the selection can
	// decide the result. It returns the dragged asset names joined by commas, or an empty string
	// when the reply carries no drag.
	const auto Dragged = [&Local](const TSharedPtr<FTeskuLocalTile>& Tile)
	{
		const FReply Reply = Local.OnTileDragDetected(FGeometry(), FPointerEvent(), Tile);
		TArray<FString> Paths;
		if (const TSharedPtr<FDragDropOperation> Operation = Reply.GetDragDropContent())
		{
			for (const FAssetData& Asset : StaticCastSharedPtr<FAssetDragDropOp>(Operation)->GetAssets()) { Paths.Add(Asset.AssetName.ToString()); }
		}
		return Utf8(FString::Join(Paths, TEXT(",")));
	};
	// Nothing is selected yet, so the dragged tile is taken alone.
	EXPECT_EQ(Dragged(TileNamed(TEXT("Bench"))), "SM_Bench");
	Select({TEXT("Crate"), TEXT("Lamp")});
	EXPECT_EQ(Dragged(TileNamed(TEXT("Bench"))), "SM_Crate,SM_Lamp") << "the selection, not the tile under the mouse";
	Local.GetTileView()->ClearSelection();
	// With no tile and no selection the reply must hold no drag operation.
	EXPECT_EQ(Dragged(nullptr), "") << "nothing to drag";
}
