// Level viewports: the one the editor opens, their camera and display state, the rendered level
// with the test knobs, redraws and focus, and the level editor module's viewport widgets.
#include "EditorTestSupport.h"

#include "Components/StaticMeshComponent.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Framework/Commands/UICommandList.h"
#include "LevelEditor.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "RenderSnapshot.h"
#include "SLevelViewport.h"
#include "Testing/LevelViewportTesting.h"
#include "Testing/RenderingTesting.h"
#include "Testing/ViewportTesting.h"

namespace
{
	// The middle of an even size falls just right of and below the exact centre: for 64x48 the
	// index is 24 * 64 + 32 = 1568. Pixels must hold a full row-by-row picture of Size, as nothing
	// here checks the index, so callers first assert that the read succeeded.
	FColor CentrePixel(const TArray<FColor>& Pixels, FIntPoint Size) { return Pixels[(Size.Y / 2) * Size.X + Size.X / 2]; }
	// Alpha is left out because the pictures read from a viewport are not opaque, so comparing
	// whole colours with White would fail even on a matching pixel.
	bool SameRgb(const FColor& A, const FColor& B) { return A.R == B.R && A.G == B.G && A.B == B.B; }
	/** The basic shapes' material is white unless its colour is set: what an unlit view shows of them. */
	const FColor White(255, 255, 255);
	/** How many pixels two pictures of one size differ in. */
	int32 Differing(const TArray<FColor>& A, const TArray<FColor>& B)
	{
		int32 Count = 0;
		// Only the indices both arrays have are compared, so pictures of unequal length give the
		// count for the shared part and an empty one gives 0.
		for (int32 Index = 0; Index < A.Num() && Index < B.Num(); ++Index) { Count += SameRgb(A[Index], B[Index]) ? 0 : 1; }
		return Count;
	}
}

// Fixture for the viewport tests. It puts the FViewportTesting knobs back before and after each
// test, so a test that stops at a failed ASSERT does not pass its settings on to the next one.
class FViewportTest : public FEditorTest
{
protected:
	void SetUp() override
	{
		// The base fixture goes first here and last in TearDown, so both resets run between the
		// base set-up and the base tear-down.
		FEditorTest::SetUp();
		FViewportTesting::Reset();
	}
	void TearDown() override
	{
		FViewportTesting::Reset();
		FEditorTest::TearDown();
	}

	// Looks the client up afresh on each call, so it gives whichever viewport is first in the list
	// at that moment. The list must not be empty: it cannot be called once all viewports are
	// closed.
	static FLevelEditorViewportClient* Client() { return GEditor->GetLevelViewportClients()[0]; }

	/** A 100 cm cube straight ahead of a camera at the origin looking along +X, 3 m away. */
	static AActor* CubeAhead()
	{
		AActor* Cube = Spawn(TEXT("Cube"), FVector(300.0, 0.0, 0.0));
		if (AStaticMeshActor* MeshActor = Cast<AStaticMeshActor>(Cube))
		{
			MeshActor->GetStaticMeshComponent()->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube")));
		}
		// Places the camera of the first viewport only; a second viewport keeps its own. Each call
		// also spawns another cube.
		Client()->SetViewLocation(FVector::ZeroVector);
		Client()->SetViewRotation(FRotator::ZeroRotator);
		return Cube;
	}
};

TEST_F(FViewportTest, TheEditorOpensOnePerspectiveLevelViewport)
{
	ASSERT_EQ(GEditor->GetLevelViewportClients().Num(), 1);
	FLevelEditorViewportClient* Only = Client();
	EXPECT_EQ(GCurrentLevelEditingViewportClient, Only);
	EXPECT_TRUE(Only->IsPerspective());
	ASSERT_NE(Only->Viewport, nullptr);
	EXPECT_EQ(GEditor->GetActiveViewport(), Only->Viewport);
	EXPECT_EQ(Only->Viewport->GetSizeXY(), FIntPoint(1280, 720));
	EXPECT_EQ(Only->GetWorld(), EditorWorld());
	EXPECT_EQ(GEditor->GetAllViewportClients().Num(), 1);

	FLevelEditorViewportClient* Top = FLevelViewportTesting::OpenLevelViewport(LVT_OrthoXY, FIntPoint(64, 32));
	EXPECT_EQ(GEditor->GetLevelViewportClients().Num(), 2);
	EXPECT_TRUE(Top->IsOrtho());
	// The current viewport is the one closed here, so the checks below show that the remaining one
	// takes over both as current client and as active viewport. Only must not be used after this.
	FLevelViewportTesting::CloseLevelViewport(Only);
	EXPECT_EQ(GCurrentLevelEditingViewportClient, Top);
	EXPECT_EQ(GEditor->GetActiveViewport(), Top->Viewport);
	FLevelViewportTesting::CloseAllLevelViewports();
	EXPECT_EQ(GCurrentLevelEditingViewportClient, nullptr);
	EXPECT_EQ(GEditor->GetActiveViewport(), nullptr);

	UE::Editor::Boot(EEditorBootMode::Commandlet);
	EXPECT_EQ(GCurrentLevelEditingViewportClient, nullptr) << "a commandlet has no viewports";
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	EXPECT_EQ(GEditor->GetLevelViewportClients().Num(), 1);
}

TEST_F(FViewportTest, ReadPixelsGivesTheRenderedLevelAsAStablePictureThatIsNotOpaque)
{
	AActor* Cube = CubeAhead();
	FViewport* Viewport = Client()->Viewport;
	FViewportTesting::Resize(*Viewport, FIntPoint(64, 48));
	Client()->SetViewMode(VMI_Unlit);

	TArray<FColor> First, Second;
	ASSERT_TRUE(Viewport->ReadPixels(First));
	ASSERT_TRUE(Viewport->ReadPixels(Second));
	ASSERT_EQ(First.Num(), 64 * 48);
	EXPECT_EQ(First, Second) << "the same scene gives the same picture";
	// ASSERT ends the test at the first opaque pixel, where EXPECT could report all 3072 of them.
	for (const FColor& Pixel : First) { ASSERT_NE(Pixel.A, 255) << "the colour buffer's alpha is not opaque"; }
	EXPECT_TRUE(SameRgb(CentrePixel(First, FIntPoint(64, 48)), White)) << "the cube's material, unlit";
	SaveRenderSnapshot(TEXT("Viewport_CubeUnlit"), First, FIntPoint(64, 48));

	// Hidden in the editor, or behind the camera, it is not drawn; a read may be cut to a rectangle.
	Cube->SetIsTemporarilyHiddenInEditor(true);
	TArray<FColor> Hidden;
	ASSERT_TRUE(Viewport->ReadPixels(Hidden));
	EXPECT_FALSE(SameRgb(CentrePixel(Hidden, FIntPoint(64, 48)), White));
	Client()->SetViewRotation(FRotator(0.0, 180.0, 0.0));
	// Both pictures facing away are taken from the same camera and differ only in the cube's
	// hidden flag, so their equality shows the cube adds nothing, without relying on any
	// background colour.
	TArray<FColor> AwayHidden;
	ASSERT_TRUE(Viewport->ReadPixels(AwayHidden));
	Cube->SetIsTemporarilyHiddenInEditor(false);
	TArray<FColor> Away;
	ASSERT_TRUE(Viewport->ReadPixels(Away));
	EXPECT_EQ(Away, AwayHidden) << "nothing behind the camera is drawn";
	TArray<FColor> Part;
	ASSERT_TRUE(Viewport->ReadPixels(Part, FReadSurfaceDataFlags(), FIntRect(10, 10, 20, 15)));
	// The rectangle's maximum is exclusive: (20 - 10) * (15 - 10) = 50 pixels.
	EXPECT_EQ(Part.Num(), 50);

	// The client's view mode reaches the picture: wireframe draws the cube's edges, not its faces.
	Client()->SetViewRotation(FRotator::ZeroRotator);
	FViewportTesting::Resize(*Viewport, FIntPoint(160, 120));
	// Reads the same view with and without the cube, so the difference is what the cube alone
	// draws. A failed ASSERT leaves just the lambda, not the test, and needs it to return void.
	const auto WithAndWithout = [&](TArray<FColor>& With, TArray<FColor>& Without)
	{
		ASSERT_TRUE(Viewport->ReadPixels(With));
		Cube->SetIsTemporarilyHiddenInEditor(true);
		ASSERT_TRUE(Viewport->ReadPixels(Without));
		Cube->SetIsTemporarilyHiddenInEditor(false);
	};
	TArray<FColor> Solid, SolidHidden, Wire, WireHidden;
	WithAndWithout(Solid, SolidHidden);
	Client()->SetViewMode(VMI_Wireframe);
	WithAndWithout(Wire, WireHidden);
	const int32 Faces = Differing(Solid, SolidHidden);
	const int32 Edges = Differing(Wire, WireHidden);
	EXPECT_GT(Edges, 0);
	// Multiplying before dividing keeps the integer arithmetic close: 1000 face pixels give a
	// limit of 750, whereas 3 / 4 on its own would be 0.
	EXPECT_LT(Edges, Faces * 3 / 4);
	// Six reads before the lambda, the partial one included, and two in each of its two calls.
	// Adding or removing a read above changes this number.
	EXPECT_EQ(Viewport->GetReadCount(), 10);
}

TEST_F(FViewportTest, KnobsFailReadsOrGiveTheWrongCount)
{
	CubeAhead();
	FViewport* Viewport = Client()->Viewport;
	FViewportTesting::Resize(*Viewport, FIntPoint(16, 8));
	TArray<FColor> Pixels;

	FViewportTesting::SetRenderingAvailable(false);
	EXPECT_FALSE(Viewport->ReadPixels(Pixels));
	EXPECT_TRUE(Pixels.IsEmpty());
	FViewportTesting::SetRenderingAvailable(true);

	// The failure is used up by one read, so the next succeeds without the knob being reset.
	FViewportTesting::FailNextReads(1);
	EXPECT_FALSE(Viewport->ReadPixels(Pixels));
	EXPECT_TRUE(Viewport->ReadPixels(Pixels));
	EXPECT_EQ(Pixels.Num(), 128);

	// The error is subtracted from the true count of 16 * 8 = 128: 5 gives 123 and -2 gives 130.
	// The read still returns true, so only the array's size shows the mismatch. The setting lasts
	// until it is changed.
	FViewportTesting::SetPixelCountError(5);
	EXPECT_TRUE(Viewport->ReadPixels(Pixels));
	EXPECT_EQ(Pixels.Num(), 123);
	FViewportTesting::SetPixelCountError(-2);
	EXPECT_TRUE(Viewport->ReadPixels(Pixels));
	EXPECT_EQ(Pixels.Num(), 130);
	FViewportTesting::SetPixelCountError(0);

	FViewportTesting::Resize(*Viewport, FIntPoint(0, 8));
	EXPECT_FALSE(Viewport->ReadPixels(Pixels)) << "a viewport without a size has nothing to read";
}

TEST_F(FViewportTest, WithoutMesaAReadFailsAndNoOtherPictureTakesItsPlace)
{
	CubeAhead();
	FViewport* Viewport = Client()->Viewport;
	FViewportTesting::Resize(*Viewport, FIntPoint(16, 8));
	Client()->SetViewMode(VMI_Unlit);
	TArray<FColor> Pixels;
	// A machine without Mesa: the read fails as the engine's does when it cannot render.
	FRenderingTesting::StopRenderer(true);
	// EXPECT rather than ASSERT, so the test goes on to start the renderer again even when a check
	// fails; this fixture's own resets touch only FViewportTesting.
	EXPECT_FALSE(Viewport->ReadPixels(Pixels));
	EXPECT_TRUE(Pixels.IsEmpty());
	// Once Mesa can start, the level is drawn.
	FRenderingTesting::StopRenderer(false);
	ASSERT_TRUE(Viewport->ReadPixels(Pixels));
	ASSERT_EQ(Pixels.Num(), 128);
	EXPECT_TRUE(SameRgb(CentrePixel(Pixels, FIntPoint(16, 8)), White));
}

TEST_F(FViewportTest, DrawsRedrawsAndFocusAreCounted)
{
	FLevelEditorViewportClient* Second = FLevelViewportTesting::OpenLevelViewport();
	FViewport* Viewport = Client()->Viewport;
	Viewport->Draw();
	Viewport->Draw();
	EXPECT_EQ(Viewport->GetDrawCount(), 2);

	// The first client may have been invalidated already, so its count is compared with a starting
	// value, while the newly opened one is expected to go from 0 to 1.
	const int32 Before = Client()->GetInvalidateCount();
	GEditor->RedrawLevelEditingViewports(true);
	EXPECT_EQ(Client()->GetInvalidateCount(), Before + 1);
	EXPECT_EQ(Second->GetInvalidateCount(), 1);
	EXPECT_GE(Viewport->GetInvalidateCount(), 1);

	AActor* Cube = CubeAhead();
	// Moves the camera well away from the cube, so that the centre pixel read below can be white
	// only if focusing really moved it.
	Client()->SetViewLocation(FVector(-5000.0, 3000.0, 200.0));
	GEditor->MoveViewportCamerasToActor(*Cube, true);
	EXPECT_EQ(Client()->GetFocusCount(), 1);
	EXPECT_EQ(Second->GetFocusCount(), 0) << "only the active viewport";
	EXPECT_EQ(Client()->GetViewRotation(), FRotator::ZeroRotator) << "focus keeps the rotation";
	Client()->SetViewMode(VMI_Unlit);
	FViewportTesting::Resize(*Viewport, FIntPoint(32, 32));
	TArray<FColor> Pixels;
	ASSERT_TRUE(Viewport->ReadPixels(Pixels));
	EXPECT_TRUE(SameRgb(CentrePixel(Pixels, FIntPoint(32, 32)), White)) << "the actor is in the middle of the view";
	EXPECT_TRUE(Client()->GetLastFocusBox().IsInside(Cube->GetActorLocation()));

	// With false the second viewport is focused too; its count was still 0 after the call above.
	GEditor->MoveViewportCamerasToActor(*Cube, false);
	EXPECT_EQ(Second->GetFocusCount(), 1);
}

TEST_F(FViewportTest, GameViewViewModesAndShowFlags)
{
	FLevelEditorViewportClient* Only = Client();
	EXPECT_TRUE(Only->EngineShowFlags.Grid);
	EXPECT_FALSE(Only->EngineShowFlags.Game);
	Only->SetGameView(true);
	EXPECT_TRUE(Only->IsInGameView());
	EXPECT_FALSE(Only->EngineShowFlags.Grid);
	EXPECT_FALSE(Only->EngineShowFlags.BillboardSprites);
	EXPECT_TRUE(Only->EngineShowFlags.Game);
	EXPECT_TRUE(Only->EngineShowFlags.StaticMeshes);
	// Leaving game view must bring back the flags that entering it changed.
	Only->SetGameView(false);
	EXPECT_TRUE(Only->EngineShowFlags.Grid);
	EXPECT_FALSE(Only->EngineShowFlags.Game);

	// The lookup ignores case, while the name returned has its registered spelling. The index then
	// clears the same flag that is read as a field below.
	const int32 Index = FEngineShowFlags::FindIndexByName(TEXT("billboardsprites"));
	ASSERT_NE(Index, INDEX_NONE);
	EXPECT_EQ(FEngineShowFlags::FindNameByIndex(Index), TEXT("BillboardSprites"));
	Only->EngineShowFlags.SetSingleFlag(Index, false);
	EXPECT_FALSE(Only->EngineShowFlags.BillboardSprites);
	EXPECT_EQ(FEngineShowFlags::FindIndexByName(TEXT("NoSuchFlag")), INDEX_NONE);

	Only->SetViewMode(VMI_VisualizeBuffer);
	Only->ChangeBufferVisualizationMode(FName(TEXT("BaseColor")));
	EXPECT_EQ(Only->GetViewMode(), VMI_VisualizeBuffer);
	// Pins the enum's numeric value, so reordering the view modes would be noticed here.
	EXPECT_EQ((int32)Only->GetViewMode(), 12);
	EXPECT_TRUE(Only->IsBufferVisualizationModeSelected(FName(TEXT("basecolor"))));
	Only->ViewFOV = 60.0f;
	EXPECT_EQ(Only->ViewFOV, 60.0f);
}

TEST_F(FViewportTest, TheLevelEditorModuleHasTheCommandListAndTheViewportWidgets)
{
	FLevelEditorModule* LevelEditor = FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor"));
	ASSERT_NE(LevelEditor, nullptr);
	// Holding the reference keeps the first list alive during the comparison, so an equal address
	// cannot come from a new list reusing freed memory.
	const TSharedRef<FUICommandList> Commands = LevelEditor->GetGlobalLevelEditorActions();
	EXPECT_EQ(&LevelEditor->GetGlobalLevelEditorActions().Get(), &Commands.Get()) << "one list for the module's life";

	TSharedPtr<SLevelViewport> Active = LevelEditor->GetFirstActiveLevelViewport();
	ASSERT_TRUE(Active.IsValid());
	EXPECT_EQ(&Active->GetLevelViewportClient(), GCurrentLevelEditingViewportClient);
	EXPECT_EQ(Active->GetActiveViewport(), GCurrentLevelEditingViewportClient->Viewport);
	EXPECT_EQ(LevelEditor->GetFirstActiveLevelViewport(), Active) << "the same widget each time";
	EXPECT_FALSE(Active->IsImmersive());
	Active->MakeImmersive(true, false);
	EXPECT_TRUE(Active->IsImmersive());

	// Active still holds its widget here, so the invalid result shows that the module looks at the
	// open viewports rather than at whether a widget still exists.
	FLevelViewportTesting::CloseAllLevelViewports();
	EXPECT_FALSE(LevelEditor->GetFirstActiveLevelViewport().IsValid());
}
