// The Library tab bringing assets in: what an import sends (at the camera's point, in metres), the
// Import button and the double-click, the import settings, and tiles dragged into the level with
// placeholders for what must download first.
#include "LibraryTabTest.h"

#include "DragAndDrop/DecoratedDragDropOp.h"
#include "Editor.h"
#include "EditorDelegates.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Templates/Casts.h"
#include "Widgets/Input/SCheckBox.h"
#include "LevelEditorViewport.h"
#include "Place/TeskuDropPlacement.h"
#include "Place/TeskuPlaceholder.h"
#include "SLevelViewport.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuEditorCommands.h"
#include "UI/Kit/TeskuTileDragOp.h"
#include "Widgets/SBoxPanel.h"

namespace
{
	// Drives the real tab widget and reads the effect from three places: the command lines the
	// interceptor records in Sent, the list held by PendingPlaceDrops() and, in the last test, the
	// actors spawned in the level. In the cached project i1 has a saved mesh, n1 and n2 must still
	// be downloaded, and m1 is noted as a material. The interceptor answers the import commands,
	// so nothing is really imported. A test may swap the global viewport client or leave a drag
	// open, so teardown settles both before the base fixture shuts Slate down.
	class FLibraryImportTest : public FLibraryTabTest
	{
	protected:
		void SetUp() override
		{
			FLibraryTabTest::SetUp();
			FTeskuEditorCommands::RegisterGenerate();
			UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Model(TEXT("i1"), TEXT("Chair")), Model(TEXT("n1"), TEXT("Lamp")), Model(TEXT("n2"), TEXT("Stool")),
				Model(TEXT("m1"), TEXT("Oak"))})});
			FTeskuLibraryService::Get().NoteKinds({{TEXT("m1"), true}});
			SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("i1"), TEXT("Chair"));
			// Opening comes last: OpenNow invalidates the views after the cache and the mesh are
			// in place, and empties Sent, so a test starts with no recorded commands.
			OpenNow("p1");
			// Null when the editor has no level viewport; the tests that need one assert on it
			// first.
			Client = GCurrentLevelEditingViewportClient;
		}

		void TearDown() override
		{
			// Needed when a failed assertion leaves a test while the global is still null.
			GCurrentLevelEditingViewportClient = Client;
			// Removing a handle that was never bound does nothing, so tests that add no delegate
			// pass through here too.
			FEditorDelegates::OnNewActorsDropped.Remove(DroppedHandle);
			// A drag left open by a test that ended early has to be cancelled while the Slate
			// application still exists; the base TearDown shuts it down.
			if (FSlateApplication::IsInitialized()) { FSlateApplication::Get().CancelDragDrop(); }
			FLibraryTabTest::TearDown();
		}

		/** The tab and a level viewport beside it, as in the editor. */
		void BuildWithViewport()
		{
			ASSERT_NE(Client, nullptr);
			Tab = SNew(STeskuLibrary);
			// Wraps the editor's existing client instead of making one, so the camera a test sets
			// on Client is the one this viewport looks through.
			Viewport = SNew(SLevelViewport).ViewportClient(Client);
			Window = SNew(SWindow).ClientSize(FVector2D(1600.0, 900.0))
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)[Tab.ToSharedRef()]
				+ SHorizontalBox::Slot().FillWidth(1.0f)[Viewport.ToSharedRef()]
			];
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			Frame();
		}

		/** The drag a tile begins, read before anything is dropped. */
		TSharedPtr<FDragDropOperation> DragOf(const TCHAR* Id)
		{
			// The handler is called directly with an empty geometry and pointer event, so Slate
			// itself never enters a drag. The caller holds the operation alone and has to end it,
			// for instance with OnDrop.
			const FReply Reply = Tab->OnTileDragDetected(FGeometry(), FPointerEvent(), TileOf(Id));
			EXPECT_TRUE(Reply.IsEventHandled()) << Utf8(Id);
			return Reply.GetDragDropContent();
		}

		// The pending ids in list order, joined with commas. Tiles that are already imported do
		// not appear: dragging i1 together with n1 gives "n1".
		static std::string DraggedIds()
		{
			FString Out;
			for (const FTeskuDropAsset& Asset : PendingPlaceDrops().Dragged) { Out += (Out.IsEmpty() ? TEXT("") : TEXT(",")) + Asset.AssetId; }
			return Utf8(Out);
		}

		FLevelEditorViewportClient* Client = nullptr;
		TSharedPtr<SLevelViewport> Viewport;
		FDelegateHandle DroppedHandle;
	};
}

// The expected text is built from TraceInFrontOfCamera, and its numbers are then checked on their
// own, so a wrong point shared by that function and the tab would still show.
TEST_F(FLibraryImportTest, AnImportSendsTheIdsInSelectionOrderAndTheCamerasPointInMetres)
{
	Build();
	ASSERT_NE(Client, nullptr);
	// With a yaw of 90 the camera looks along +Y, so 3 m ahead is Y = 200 + 300 = 500 cm, or 5.0
	// m. The pitch must not count: following it would give about Y = 4.82 and Z = 1.97 instead of
	// 5.0 and 3.0.
	Client->SetViewLocation(FVector(100.0, 200.0, 300.0));
	Client->SetViewRotation(FRotator(-20.0, 90.0, 0.0));
	const TOptional<FTransform> At = TeskuPlace::TraceInFrontOfCamera();
	ASSERT_TRUE(At.IsSet());
	const FVector Metres = At->GetTranslation() / 100.0;
	const TSharedRef<FJsonObject> Place = MakeShared<FJsonObject>();
	Place->SetArrayField(TEXT("location"), {MakeShared<FJsonValueNumber>(Metres.X), MakeShared<FJsonValueNumber>(Metres.Y), MakeShared<FJsonValueNumber>(Metres.Z)});
	// Only the yaw is passed on, as the third number, so a camera looking down does not tilt what
	// is placed.
	Place->SetArrayField(TEXT("rotation_deg"), {MakeShared<FJsonValueNumber>(0.0), MakeShared<FJsonValueNumber>(0.0), MakeShared<FJsonValueNumber>(At->Rotator().Yaw)});
	std::string Placed = JsonText(Place);
	// Cuts the outer braces off, leaving the two fields ready to be spliced into the end of a
	// longer command object.
	Placed = Placed.substr(1, Placed.size() - 2);
	// 3 m ahead of the camera, facing it, in metres.
	EXPECT_NEAR(Metres.X, 1.0, 1e-6);
	EXPECT_NEAR(Metres.Y, 5.0, 1e-6);
	EXPECT_NEAR(Metres.Z, 3.0, 1e-6);

	struct FCase
	{
		const char* What;
		TArray<const TCHAR*> Selected;
		bool bPlace;
		bool bViewport;
		std::string Expected;
	};
	// auto_place follows the count, false for one id and true for three. spawn follows the box,
	// and the point needs both the box and a level viewport. The texts are compared whole, so the
	// field order counts too.
	const FCase Cases[] = {
		{"one tile at the camera's point", {TEXT("n1")}, true, true, R"(import_assets {"asset_ids":["n1"],"auto_place":false,"spawn":true,"queue":true,)" + Placed + "}"},
		{"three in selection order, laid out", {TEXT("n2"), TEXT("i1"), TEXT("n1")}, true, true,
			R"(import_assets {"asset_ids":["n2","i1","n1"],"auto_place":true,"spawn":true,"queue":true,)" + Placed + "}"},
		{"not placed: no spawn, no point", {TEXT("n1")}, false, true, R"(import_assets {"asset_ids":["n1"],"auto_place":false,"spawn":false,"queue":true})"},
		{"no level viewport: no point", {TEXT("n1")}, true, false, R"(import_assets {"asset_ids":["n1"],"auto_place":false,"spawn":true,"queue":true})"},
	};
	for (const FCase& Case : Cases)
	{
		Tab->GetTileView()->ClearSelection();
		// Selected one by one because the order is under test: n2, i1, n1 differs from the cache's
		// i1, n1, n2, so ids sent in cache order would fail.
		for (const TCHAR* Id : Case.Selected) { Tab->GetTileView()->SetItemSelection(TileOf(Id), true); }
		// A press flips the box, so it is pressed only when its state differs from the case's; the
		// state carries over from one case to the next.
		if (Tab->IsPlacingInLevel() != Case.bPlace) { ASSERT_TRUE(Press(TEXT("Library.PlaceInLevel"))); }
		GCurrentLevelEditingViewportClient = Case.bViewport ? Client : nullptr;
		// Emptied after the box was pressed, so the exact comparison sees only what the import
		// sends.
		Sent.Reset();
		ASSERT_TRUE(Press(TEXT("Library.Import"))) << Case.What;
		GCurrentLevelEditingViewportClient = Client;
		EXPECT_EQ(SentText(), Case.Expected) << Case.What;
	}
}

TEST_F(FLibraryImportTest, TheImportButtonDoubleClickAndSettingsFollowTheLibrary)
{
	Build();
	const TSharedPtr<SWidget> Import = Control(TEXT("Library.Import"));
	// Looks the text block up again on every call, so a label widget that was replaced is still
	// read correctly; without one the label is empty.
	const auto Label = [&Import]() { return Utf8(FSlateTesting::FindFirstByType(Import.ToSharedRef(), TEXT("STextBlock")).IsValid()
		? StaticCastSharedPtr<STextBlock>(FSlateTesting::FindFirstByType(Import.ToSharedRef(), TEXT("STextBlock")))->GetText().ToString() : FString()); };
	EXPECT_EQ(Label(), "Import");
	EXPECT_FALSE(Import->IsEnabled());
	Select({TEXT("n1"), TEXT("n2")});
	EXPECT_EQ(Label(), "Import 2");
	EXPECT_TRUE(Import->IsEnabled());

	// While the library works: the button and a double-click wait; Enter queues all the same.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::BusyKey(), TEXT("Held."));
	EXPECT_FALSE(Import->IsEnabled());
	Frame();
	ASSERT_TRUE(FSlateTesting::DoubleClick(Control(TEXT("Library.Tile.n1")).ToSharedRef()));
	// The double-click was delivered, as asserted above, so an empty text means the tab held back
	// and not that the click missed.
	EXPECT_EQ(SentText(), "");
	FTeskuJobManager::Get().Cancel(Holder->Id);
	// Cancelling does not promise that the job has ended on return, so the test pumps until it is
	// finalized before it expects the tab to import again.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));
	Frame();
	ASSERT_TRUE(FSlateTesting::DoubleClick(Control(TEXT("Library.Tile.n2")).ToSharedRef()));
	// rfind from position 0 is a prefix test; the fields after auto_place are left to the test
	// above. Only n2 is named, although n1 was selected with it before.
	EXPECT_EQ(SentOf(TEXT("import_assets")).rfind(R"(import_assets {"asset_ids":["n2"],"auto_place":false,)", 0), 0u) << SentText();

	// The two settings boxes go through set_settings and show the settings as they are.
	Sent.Reset();
	// Without this the interceptor would answer with an empty object and the setting would never
	// change.
	RunForReal.Add(TEXT("set_settings"));
	// The starting value is read, not assumed: if it is true, the press must send false, and the
	// other way round.
	const bool bGround = UTeskuProjectSettings::Get().bSetGroundOnImport;
	ASSERT_TRUE(Press(TEXT("Library.SetGround")));
	EXPECT_EQ(SentText(), std::string("set_settings {\"values\":{\"import_set_ground\":") + (bGround ? "false" : "true") + "}}");
	EXPECT_NE(UTeskuProjectSettings::Get().bSetGroundOnImport, bGround);
	EXPECT_EQ(StaticCastSharedPtr<SCheckBox>(Control(TEXT("Library.SetGround")))->IsChecked(), !bGround);
	// The interceptor looks at Refusals before RunForReal, so the command is now refused although
	// it is still listed to run for real.
	Refusals.Add(TEXT("set_settings"), TEXT("Settings are read-only here."));
	const bool bParts = UTeskuProjectSettings::Get().bKeepPartsOnImport;
	ASSERT_TRUE(Press(TEXT("Library.KeepParts")));
	EXPECT_EQ(StaticCastSharedPtr<SCheckBox>(Control(TEXT("Library.KeepParts")))->IsChecked(), bParts) << "a refused change shows the old state";
	EXPECT_EQ(Utf8(Tab->StatusText().ToString()), "Settings are read-only here.");
	Refusals.Reset();
	// A second press turns the setting back to the value the test found.
	ASSERT_TRUE(Press(TEXT("Library.SetGround")));
	EXPECT_EQ(UTeskuProjectSettings::Get().bSetGroundOnImport, bGround);

	// An import never names the settings itself.
	Select({TEXT("n1")});
	Sent.Reset();
	ASSERT_TRUE(Press(TEXT("Library.Import")));
	EXPECT_EQ(SentText().find("set_ground"), std::string::npos);
	EXPECT_EQ(SentText().find("keep_parts"), std::string::npos);
}

// A refused drag is still a handled reply with a valid operation, one that only shows the reason.
// Each case therefore checks the operation's type first and then reads Text from the label or the
// hover text.
TEST_F(FLibraryImportTest, ADragPlacesWhatIsHereAndPendsWhatMustDownload)
{
	Build();
	struct FCase
	{
		const char* What;
		TArray<const TCHAR*> Selected;
		const TCHAR* Dragged;
		TFunction<void(STeskuLibrary&)> Arrange;
		bool bTileDrag;
		const char* Text;
		const char* Ids;
		const char* Pending;
	};
	// Ids is what the drag carries and Pending the part that must download: i1 with n1 gives
	// "i1,n1" and "n1". A tile that cannot be placed is left out, so m1 with n1 carries just "n1";
	// when none remains, the drag is refused.
	const FCase Cases[] = {
		{"one imported", {TEXT("i1")}, TEXT("i1"), nullptr, true, "Drop to place", "i1", ""},
		{"two to download", {TEXT("n1"), TEXT("n2")}, TEXT("n2"), nullptr, true,
			"Drop to download and place: a placeholder stands in until each arrives.", "n1,n2", "n1,n2"},
		{"one of each", {TEXT("i1"), TEXT("n1")}, TEXT("i1"), nullptr, true, "1 placed now, 1 downloaded first (a placeholder stands in).", "i1,n1", "n1"},
		{"a lone material", {TEXT("m1")}, TEXT("m1"), nullptr, false,
			"A material is not placed in the level: import it, then put it on meshes (library_material).", "", ""},
		{"a material and a placeable tile", {TEXT("m1"), TEXT("n1")}, TEXT("m1"), nullptr, true,
			"Drop to download and place: a placeholder stands in until it arrives.", "n1", "n1"},
		{"the last tile left out decides", {TEXT("m1"), TEXT("n2")}, TEXT("m1"),
			[](STeskuLibrary& Tab) { for (const TSharedPtr<FTeskuLibraryTile>& Tile : Tab.GetVisibleTiles()) { if (Tile->Id == TEXT("n2")) { Tile->bPending = true; } } },
			false, "Still minting: it can be placed once Tesku has given it its real-world size and physics.", "", ""},
		{"a tile outside the selection goes alone", {TEXT("n1"), TEXT("n2")}, TEXT("i1"), nullptr, true, "Drop to place", "i1", ""},
	};
	for (const FCase& Case : Cases)
	{
		// An Arrange step writes into a tile itself, so the tiles are rebuilt before the next case
		// selects any.
		Tab->RebuildTiles();
		Tab->GetTileView()->ClearSelection();
		for (const TCHAR* Id : Case.Selected) { Tab->GetTileView()->SetItemSelection(TileOf(Id), true); }
		if (Case.Arrange) { Case.Arrange(*Tab); }
		const TSharedPtr<FDragDropOperation> Drag = DragOf(Case.Dragged);
		ASSERT_TRUE(Drag.IsValid()) << Case.What;
		EXPECT_EQ(Drag->IsOfType<FTeskuTileDragOp>(), Case.bTileDrag) << Case.What;
		EXPECT_EQ(DraggedIds(), Case.Pending) << Case.What;
		if (Case.bTileDrag)
		{
			const TSharedPtr<FTeskuTileDragOp> Tiles = StaticCastSharedPtr<FTeskuTileDragOp>(Drag);
			EXPECT_EQ(Utf8(Tiles->GetLabel().ToString()), Case.Text) << Case.What;
			EXPECT_EQ(Utf8(FString::Join(Tiles->GetAssetIds(), TEXT(","))), Case.Ids) << Case.What;
			EXPECT_EQ(Tiles->GetAssets().Num(), Tiles->GetAssetIds().Num()) << Case.What;
			for (const FAssetData& Asset : Tiles->GetAssets())
			{
				// A tile still to be downloaded travels as the placeholder's class and not as a
				// mesh, so the viewport has something it can spawn.
				const bool bPlaceholder = Asset.AssetClassPath.ToString() == TEXT("/Script/CoreUObject.Class") && Asset.AssetName == ATeskuPlaceholder::StaticClass()->GetFName();
				EXPECT_TRUE(bPlaceholder || Asset.GetObjectPathString() == TEXT("/Game/Tesku/Chair/SM_Chair.SM_Chair")) << Case.What << " " << Utf8(Asset.GetObjectPathString());
			}
			// A cancelled drag leaves nothing pending.
			Tiles->OnDrop(false, FPointerEvent());
		}
		else
		{
			const TSharedPtr<FDecoratedDragDropOp> Refused = StaticCastSharedPtr<FDecoratedDragDropOp>(Drag);
			EXPECT_EQ(Utf8(Refused->GetHoverText().ToString()), Case.Text) << Case.What;
			EXPECT_EQ(Refused->GetIcon(), FAppStyle::GetBrush(TEXT("Icons.Error"))) << Case.What;
		}
		// Holds for both branches: the tile drag was cancelled just above, and a refused one never
		// added anything.
		EXPECT_EQ(DraggedIds(), "") << Case.What;
	}
}

TEST_F(FLibraryImportTest, ATileDroppedOnTheLevelViewportPlacesTheMeshAndAPlaceholder)
{
	BuildWithViewport();
	// Hands the spawned actors to the pending drops. The handle sits in the fixture, so TearDown
	// unbinds it even after a failed assertion.
	DroppedHandle = FEditorDelegates::OnNewActorsDropped.AddLambda([](const TArray<UObject*>&, const TArray<AActor*>& Actors) { PendingPlaceDrops().OnActorsDropped(Actors); });
	TArray<AActor*> Placed;
	const FDelegateHandle Seen = FEditorDelegates::OnNewActorsDropped.AddLambda([&Placed](const TArray<UObject*>&, const TArray<AActor*>& Actors) { Placed = Actors; });
	Client->SetViewLocation(FVector(0.0, 0.0, 500.0));
	// From 500 cm up, a pitch of -45 takes the centre of the view to height 0 at X = 500 cm.
	Client->SetViewRotation(FRotator(-45.0, 0.0, 0.0));

	// Dragging one of two selected tiles drags both, readable before the drop.
	Select({TEXT("i1"), TEXT("n1")});
	Frame();
	ASSERT_TRUE(FSlateTesting::BeginDrag(Control(TEXT("Library.Tile.n1")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	// Unlike DragOf, this drag went through Slate's own input path, so the operation is read from
	// the application.
	const TSharedPtr<FDragDropOperation> Drag = FSlateApplication::Get().GetDragDroppingContent();
	ASSERT_TRUE(Drag.IsValid() && Drag->IsOfType<FTeskuTileDragOp>());
	EXPECT_EQ(Utf8(FString::Join(StaticCastSharedPtr<FTeskuTileDragOp>(Drag)->GetAssetIds(), TEXT(","))), "i1,n1");
	EXPECT_EQ(DraggedIds(), "n1");
	EXPECT_EQ(Utf8(FString::Join(Tab->SelectedAssetIds(), TEXT(","))), "i1,n1") << "the press kept the selection";

	ASSERT_TRUE(FSlateTesting::DropOn(Viewport.ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	FEditorDelegates::OnNewActorsDropped.Remove(Seen);
	ASSERT_EQ(Placed.Num(), 2);
	// The actors come in the order of the dragged ids, i1's mesh first and n1's placeholder
	// second.
	const AStaticMeshActor* Mesh = Cast<AStaticMeshActor>(Placed[0]);
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(Utf8(Mesh->GetStaticMeshComponent()->GetStaticMesh()->GetPathName()), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	const ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Placed[1]);
	ASSERT_NE(Placeholder, nullptr);
	// The dragged asset names only the placeholder class, so the id on the actor is what ties it
	// to n1.
	EXPECT_EQ(Utf8(Placeholder->AssetId), "n1");
	EXPECT_EQ(DraggedIds(), "") << "the drop's end empties the pending drops";

	// Dropped anywhere else, nothing is placed and nothing stays pending.
	Select({TEXT("n2")});
	Frame();
	ASSERT_TRUE(FSlateTesting::BeginDrag(Control(TEXT("Library.Tile.n2")).ToSharedRef())) << Utf8(FSlateTesting::GetLastRefusal());
	EXPECT_EQ(DraggedIds(), "n2");
	FSlateTesting::DropNowhere();
	EXPECT_EQ(DraggedIds(), "");
}
