// Hold to compare on two actors sharing a crate mesh whose record keeps its original materials:
// what shows while the button is held, what comes back after, and every way a preview ends.
#include "JobsTab/RetextureTabTest.h"

#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "LevelEditorViewport.h"
#include "Materials/MaterialInterface.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Selection.h"
#include "EditorDelegates.h"
#include "TeskuAssetUserData.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"

namespace
{
	// Sets up a mesh with the Rusty material in both slots, a record that names Wood and Metal as
	// its originals, and two actors showing that mesh, the first with Painted over slot 0.
	// ScriptTarget has to come before NewPage, since the page reads the scripted state when it is
	// made. Most tests then hold the button, compare the materials shown, end the preview in some
	// way and call ExpectLooksBack. The rule behind them is that a preview leaves the overrides as
	// they were, empty slots included.
	class FRetextureHoldTest : public FRetextureTabTest
	{
	protected:
		void SetUp() override
		{
			FRetextureTabTest::SetUp();
			Rusty = NewMaterial(TEXT("/Game/Looks/M_Rusty"));
			Painted = NewMaterial(TEXT("/Game/Looks/M_Painted"));
			Wood = NewMaterial(TEXT("/Game/Originals/M_Wood"));
			Metal = NewMaterial(TEXT("/Game/Originals/M_Metal"));
			// One material in both slots, so anything other than Rusty on an actor must come from
			// an override or from a preview.
			Mesh = NewMesh(TEXT("/Game/Meshes/SM_Crate"), FLooksShape::Box(FVector3f(100.0f, 100.0f, 100.0f)), {TEXT("Body"), TEXT("Trim")}, {Rusty, Rusty});
			Record = AddRecord(Mesh);
			Record->OriginalMaterials = {TSoftObjectPtr<UMaterialInterface>(Wood), TSoftObjectPtr<UMaterialInterface>(Metal)};
			First = Place(Mesh, TEXT("Crate A"));
			Second = Place(Mesh, TEXT("Crate B"));
			// Only slot 0 of the first actor is overridden, so it shows Painted and Rusty while
			// its overrides are Painted and null. A restore that wrote back the materials shown
			// would leave Rusty as an override in slot 1 and be caught.
			First->GetStaticMeshComponent()->SetMaterial(0, Painted);
		}

		/** The looks row of a target; AppliesTo decides whether the preview is one actor's or the mesh's. */
		void ScriptTarget(const char* AppliesTo)
		{
			ScriptState(std::string(R"({"active_object": "Crate A", "applies_to": ")") + AppliesTo
				+ R"(", "target": {"kind": "actor", "actor": "Crate A", "actor_path": "Crate A", "asset_path": ")" + Utf8(Mesh->GetPathName())
				+ R"("}, "original_asset_id": null, "active_look": "Rusty", "look_items": [{"name": "Rusty", "pbr_asset_id": "pbr_1"}]})");
		}

		/** The component's override of each slot (null where it has none). */
		static std::vector<UMaterialInterface*> Overrides(AStaticMeshActor* Actor)
		{
			const UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
			std::vector<UMaterialInterface*> Out;
			// The override array may be shorter than the number of slots. A missing entry and a
			// null one both read as null, because they show the same material.
			for (int32 Slot = 0; Slot < 2; ++Slot) { Out.push_back(Component->OverrideMaterials.IsValidIndex(Slot) ? Component->OverrideMaterials[Slot] : nullptr); }
			return Out;
		}

		/** What each slot shows. */
		static std::vector<UMaterialInterface*> Shown(AStaticMeshActor* Actor)
		{
			// GetMaterial answers the override where there is one and the mesh's own material
			// otherwise.
			const UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
			return {Component->GetMaterial(0), Component->GetMaterial(1)};
		}

		// Looked up anew at each use, since a rebuild of the looks can replace the button. Without
		// one the check stops the run.
		TSharedRef<SWidget> HoldButton() const
		{
			const TSharedPtr<SWidget> Button = Find(TEXT("Retexture.HoldOriginal"));
			check(Button.IsValid());
			return Button.ToSharedRef();
		}

		// The expectation records why the press was refused, and the returned value lets the
		// caller's ASSERT end the test; an ASSERT in here could not return a bool.
		bool Hold()
		{
			Layout();
			const bool bDown = FSlateTesting::MouseDown(HoldButton());
			EXPECT_TRUE(bDown) << Utf8(FSlateTesting::GetLastRefusal());
			return bDown;
		}

		bool LetGo()
		{
			const bool bUp = FSlateTesting::MouseUp(HoldButton());
			EXPECT_TRUE(bUp) << Utf8(FSlateTesting::GetLastRefusal());
			return bUp;
		}

		static int32 Redraws() { return GEditor->GetLevelViewportClients()[0]->GetInvalidateCount(); }

		/** Both actors show what they showed before any preview. */
		void ExpectLooksBack(const char* Why) const
		{
			EXPECT_EQ(Overrides(First), (std::vector<UMaterialInterface*>{Painted, nullptr})) << Why;
			EXPECT_EQ(Overrides(Second), (std::vector<UMaterialInterface*>{nullptr, nullptr})) << Why;
			// The second actor has no overrides, so this sees the mesh's own materials. A preview
			// that changed the mesh and did not undo it would pass the two checks above.
			EXPECT_EQ(Shown(Second), (std::vector<UMaterialInterface*>{Rusty, Rusty})) << Why;
		}

		UMaterialInterface* Rusty = nullptr;
		UMaterialInterface* Painted = nullptr;
		UMaterialInterface* Wood = nullptr;
		UMaterialInterface* Metal = nullptr;
		UStaticMesh* Mesh = nullptr;
		UTeskuAssetUserData* Record = nullptr;
		AStaticMeshActor* First = nullptr;
		AStaticMeshActor* Second = nullptr;
	};
}

TEST_F(FRetextureHoldTest, AnActorsLookPreviewsOnlyThatActorAndTheReleaseRestoresItsOverridesExactly)
{
	ScriptTarget("actor");
	NewPage();
	const int32 UndoBefore = UndoSteps();
	const int32 RedrawsBefore = Redraws();
	// Making the page has already read the state, so the log is emptied for the check that the
	// preview runs no command.
	Calls.clear();
	ASSERT_TRUE(Hold());
	EXPECT_TRUE(Page->IsHoldingOriginal());
	EXPECT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Wood, Metal}));
	EXPECT_EQ(Shown(Second), (std::vector<UMaterialInterface*>{Rusty, Rusty})) << "the other actor sharing the mesh is left alone";
	// A viewport that is not in realtime mode draws again only when invalidated, so both the press
	// and the release have to ask for it.
	EXPECT_GT(Redraws(), RedrawsBefore);
	const int32 RedrawsHeld = Redraws();
	ASSERT_TRUE(LetGo());
	EXPECT_FALSE(Page->IsHoldingOriginal());
	ExpectLooksBack("after the release");
	EXPECT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Painted, Rusty}));
	EXPECT_GT(Redraws(), RedrawsHeld);
	EXPECT_EQ(UndoSteps(), UndoBefore) << "a preview is no undo step";
	EXPECT_TRUE(Calls.empty()) << "and runs no command";
}

TEST_F(FRetextureHoldTest, AnAssetsLookPreviewsEveryActorShowingTheMesh)
{
	ScriptTarget("asset");
	NewPage();
	ASSERT_TRUE(Hold());
	// The first actor's own Painted override gives way too, although the look belongs to the mesh.
	EXPECT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Wood, Metal}));
	EXPECT_EQ(Shown(Second), (std::vector<UMaterialInterface*>{Wood, Metal}));
	ASSERT_TRUE(LetGo());
	ExpectLooksBack("after the release");
}

TEST_F(FRetextureHoldTest, OnlyTheKnownOriginalsShowAndAnUnloadedOneIsLoaded)
{
	// The second original is on disk only; the record knows the first slot's original alone at first.
	ASSERT_TRUE(Save(Metal));
	// The path is taken while the material still exists; after the unload the pointer is no longer
	// valid, which is why it is cleared.
	const FString MetalPath = Metal->GetPathName();
	UE::Testing::UnloadPackages({Metal->GetPackage()});
	Metal = nullptr;
	Record->OriginalMaterials.SetNum(1);
	ScriptTarget("asset");
	NewPage();
	ASSERT_TRUE(Hold());
	// The record now names one original for two slots: slot 0 shows Wood and slot 1 keeps Rusty.
	EXPECT_EQ(Shown(Second), (std::vector<UMaterialInterface*>{Wood, Rusty})) << "fewer originals than slots: the rest keep their look";
	ASSERT_TRUE(LetGo());
	ExpectLooksBack("after the first release");

	// The page is not refreshed after this change, so the next press has to read the record again.
	Record->OriginalMaterials.Add(TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(MetalPath)));
	ASSERT_TRUE(Hold());
	ASSERT_NE(Shown(Second)[1], nullptr);
	// Compared by path, because loading makes a new object and the old pointer was given up.
	EXPECT_EQ(Utf8(Shown(Second)[1]->GetPathName()), Utf8(MetalPath)) << "an original not in memory is loaded for the preview";
	ASSERT_TRUE(LetGo());
	ExpectLooksBack("after the second release");

	// A mesh without its record shows no change and comes back as it was.
	Mesh->RemoveUserDataOfClass(UTeskuAssetUserData::StaticClass());
	ASSERT_TRUE(Hold());
	EXPECT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Painted, Rusty}));
	ASSERT_TRUE(LetGo());
	ExpectLooksBack("without a record");
}

TEST_F(FRetextureHoldTest, ASecondPressPutsTheFirstPreviewBackBeforeTakingItsOwn)
{
	ScriptTarget("actor");
	NewPage();
	// Calls the page directly to get two starts without a release between them. If the second
	// start took down the overrides while the first preview was up, it would keep Wood and Metal
	// as the look and the release would restore those.
	Page->BeginHoldOriginal();
	Page->BeginHoldOriginal();
	EXPECT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Wood, Metal}));
	Page->EndHoldOriginal();
	ExpectLooksBack("after one release");
}

TEST_F(FRetextureHoldTest, EveryWayAPreviewEndsPutsTheLookBack)
{
	struct FCase
	{
		const char* Name;
		TFunction<void()> End;
	};
	// The new look has another name and id, so the refresh cannot keep the old tiles. The command
	// is answered by the interceptor with an empty success, so it is the page itself that puts the
	// look back.
	const FCase Cases[] = {
		{"a rebuild of the looks", [this]()
			{
				ScriptState(R"({"active_object": "Crate A", "look_items": [{"name": "Clean", "pbr_asset_id": "pbr_2"}]})");
				Page->Refresh();
			}},
		{"a command", [this]() { Page->RunCommand(TEXT("reset_look"), MakeShared<FJsonObject>()); }},
		{"a lost capture", []() { FSlateApplication::Get().ReleaseAllPointerCapture(); }},
		{"closing the page", [this]() { ClosePage(); }},
	};
	for (const FCase& Case : Cases)
	{
		ScriptTarget("actor");
		NewPage();
		ASSERT_TRUE(Hold()) << Case.Name;
		// Makes sure the preview is up; otherwise the check after the end would pass with nothing
		// to put back.
		ASSERT_EQ(Shown(First), (std::vector<UMaterialInterface*>{Wood, Metal})) << Case.Name;
		Case.End();
		ExpectLooksBack(Case.Name);
		// Closing the page leaves the pointer empty, so the last case has no page to ask.
		if (Page.IsValid()) { EXPECT_FALSE(Page->IsHoldingOriginal()) << Case.Name; }
	}
}

TEST_F(FRetextureHoldTest, ALevelSavedWhileHeldKeepsTheLookNotThePreview)
{
	ScriptTarget("actor");
	NewPage();
	ASSERT_TRUE(Hold());
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(GEditor->GetEditorWorldContext().World(), TEXT("/Game/Maps/Yard")));
	// The button is still down here: the save itself ended the preview.
	ExpectLooksBack("before the level is written");
	FString Saved;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(Project.Path() / TEXT("Content/Maps/Yard.umap"), Saved));
	EXPECT_TRUE(Saved.Contains(TEXT("M_Painted")));
	// The originals are named by the record on the mesh, which is in another package, so M_Wood in
	// the level file could only come from a preview saved as an override.
	EXPECT_FALSE(Saved.Contains(TEXT("M_Wood")));
}

TEST_F(FRetextureHoldTest, AClosedPageHearsNoMoreEvents)
{
	ScriptTarget("actor");
	NewPage();
	// A weak pointer, so that the test itself does not keep the page alive. The assertion below
	// proves the page is gone before the events are raised.
	const TWeakPtr<STeskuRetexture> Closed = Page;
	ClosePage();
	ASSERT_FALSE(Closed.IsValid());
	Calls.clear();
	FTeskuTextureState::Get().OnChanged.Broadcast();
	USelection::SelectionChangedEvent.Broadcast(nullptr);
	FTeskuJobManager::Get().OnChanged.Broadcast();
	FEditorDelegates::PreSaveWorld.Broadcast(0, nullptr);
	EXPECT_TRUE(Calls.empty());
}
