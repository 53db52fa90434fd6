// Pictures of the level: actor framing and its sizes, camera views from a selected camera or the
// viewport, viewport pictures reduced to their longest side, the clean viewport put back as it
// was, PNG encoding, and every capture refused where nothing can render.
#include "AssemblyFixture.h"

#include "Camera/CameraActor.h"
#include "Camera/CameraComponent.h"
#include "Components/SceneCaptureComponent2D.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "TeskuTestHelpers.h"
#include "Testing/LevelViewportTesting.h"
#include "Testing/SceneCaptureTesting.h"
#include "Testing/ViewportTesting.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuReferenceCapture.h"
#include "UObject/UObjectIterator.h"
#include "UnrealClient.h"

namespace
{
	// Gives the capture tests a level in which renders are recorded and viewport reads can be made
	// to fail. These controls are static and outlive a single test, so they are reset on both
	// sides of each one; otherwise recorded captures or a switched-off renderer could leak into
	// the next test.
	class FReferenceCaptureTest : public FAssemblyFixture
	{
	protected:
		void SetUp() override
		{
			FAssemblyFixture::SetUp();
			FSceneCaptureTesting::Reset();
			FViewportTesting::Reset();
		}
		void TearDown() override
		{
			// Also reset when a test ends early on a failed ASSERT, since gtest still runs
			// TearDown then.
			FSceneCaptureTesting::Reset();
			FViewportTesting::Reset();
			FAssemblyFixture::TearDown();
		}

		// Looked up at each call instead of being stored, because some tests close the level
		// viewports and a kept pointer would go stale.
		static FLevelEditorViewportClient* Client() { return TeskuCapture::FindLevelViewportClient(); }

		/** No render target or scene capture component of a capture is left alive. */
		static void ExpectNothingLeft()
		{
			// The iterator also visits objects that were destroyed but not yet garbage collected.
			// IsValid is false for those, so only targets still in use count as left over.
			for (TObjectIterator<UTextureRenderTarget2D> It; It; ++It) { EXPECT_FALSE(IsValid(*It)) << Utf8(It->GetName()); }
			// The class default capture actor's own component is a template, never a capture's.
			for (TObjectIterator<USceneCaptureComponent2D> It; It; ++It)
			{
				if (!It->IsTemplate()) { EXPECT_FALSE(IsValid(*It)) << Utf8(It->GetPathName()); }
			}
		}

		// Reads the size from the encoded bytes themselves, independent of the size a capture
		// reports. Bytes that are no PNG give (-1, -1), which no expected size equals.
		static FIntPoint PngSize(const TArray<uint8>& Png, uint8* OutFirstAlpha = nullptr)
		{
			IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
			const TSharedPtr<IImageWrapper> Reader = Module.CreateImageWrapper(EImageFormat::PNG);
			if (!Reader->SetCompressed(Png.GetData(), Png.Num())) { return FIntPoint(-1, -1); }
			TArray<uint8> Raw;
			// In 8-bit BGRA the fourth byte is the first pixel's alpha. The output stays untouched
			// when decoding fails, so the caller should start it at a value its check would
			// reject.
			if (OutFirstAlpha && Reader->GetRaw(ERGBFormat::BGRA, 8, Raw) && Raw.Num() >= 4) { *OutFirstAlpha = Raw[3]; }
			return FIntPoint(int32(Reader->GetWidth()), int32(Reader->GetHeight()));
		}
	};
}

TEST_F(FReferenceCaptureTest, ViewportPicturesAreReducedToTheirLongestSide)
{
	ASSERT_NE(Client(), nullptr);
	// Viewport size and expected picture size for a limit of 1600. 1920 x 1080 shrinks by
	// 1600/1920 to 1600 x 900; 1000 x 700 already fits and is not enlarged; in 700 x 3000 the
	// height is the longest side, and 700 * 1600 / 3000 = 373.3 gives 373.
	const TPair<FIntPoint, FIntPoint> Cases[] = {
		{FIntPoint(1920, 1080), FIntPoint(1600, 900)},
		{FIntPoint(1000, 700), FIntPoint(1000, 700)},
		{FIntPoint(700, 3000), FIntPoint(373, 1600)},
	};
	for (const auto& Case : Cases)
	{
		FViewportTesting::Resize(*Client()->Viewport, Case.Key);
		const auto Capture = TeskuCapture::CaptureViewport(1600);
		// The streamed message is evaluated only when the assertion fails, so GetError is not
		// called on a result that holds a value.
		ASSERT_TRUE(Capture.HasValue()) << Utf8(Capture.GetError().Message);
		EXPECT_EQ(FIntPoint(Capture.GetValue().Width, Capture.GetValue().Height), Case.Value);
		EXPECT_EQ(PngSize(Capture.GetValue().Png), Case.Value);
		EXPECT_EQ(Utf8(Capture.GetValue().Source), "viewport");
	}
	const auto ByMode = TeskuCapture::CaptureByMode(TEXT("viewport"));
	ASSERT_TRUE(ByMode.HasValue());
	EXPECT_EQ(Utf8(ByMode.GetValue().Source), "viewport");
}

// Runs the clean capture twice, first with a working read and then with a failing one, and expects
// the viewport's settings to be the same after both.
TEST_F(FReferenceCaptureTest, TheCleanViewportIsPutBackAlsoWhenTheReadFails)
{
	FLevelEditorViewportClient* Viewport = Client();
	ASSERT_NE(Viewport, nullptr);
	// Everything a clean picture hides is switched on first; a capture that forgot to restore one
	// of these would leave it off and be noticed.
	Viewport->EngineShowFlags.SetSelectionOutline(true);
	Viewport->EngineShowFlags.SetBillboardSprites(true);
	Viewport->EngineShowFlags.SetModeWidgets(true);
	Viewport->bDrawAxes = true;
	const int32 DrawsBefore = Viewport->Viewport->GetDrawCount();
	const int32 InvalidatesBefore = Viewport->GetInvalidateCount();
	for (const bool bFail : {false, true})
	{
		// Only the next read fails, and it is queued just before the capture that should meet it.
		if (bFail) { FViewportTesting::FailNextReads(1); }
		const auto Capture = TeskuCapture::CaptureViewportClean(1600);
		EXPECT_EQ(Capture.HasValue(), !bFail);
		if (bFail) { EXPECT_EQ(Utf8(Capture.GetError().Message), "The 3D viewport could not be read (no renderer)."); }
		EXPECT_TRUE(Viewport->EngineShowFlags.SelectionOutline);
		EXPECT_TRUE(Viewport->EngineShowFlags.BillboardSprites);
		EXPECT_TRUE(Viewport->EngineShowFlags.ModeWidgets);
		EXPECT_TRUE(Viewport->bDrawAxes);
	}
	// Both passes together make 2 draws and 4 invalidations. That is one draw and two
	// invalidations each if both take the same steps, so an early return on the failed read that
	// skipped a redraw request would change the totals.
	EXPECT_EQ(Viewport->Viewport->GetDrawCount(), DrawsBefore + 2);
	EXPECT_EQ(Viewport->GetInvalidateCount(), InvalidatesBefore + 4);
}

TEST_F(FReferenceCaptureTest, CameraViewsComeFromASelectedCameraElseTheViewport)
{
	AStaticMeshActor* Mesh = PlaceAt(SeatMesh, TEXT("Seat"), FVector::ZeroVector);
	ACameraActor* Camera = TeskuTexture::EditorWorld()->SpawnActor<ACameraActor>(FVector(500, 0, 200), FRotator(-10, 180, 0));
	Camera->GetCameraComponent()->SetFieldOfView(55.0f);
	// Both selection orders are tried, because the camera must be found whether it comes before or
	// after the mesh.
	for (const TArray<AActor*>& Selection : {TArray<AActor*>{Mesh, Camera}, TArray<AActor*>{Camera, Mesh}})
	{
		SelectActors(Selection);
		// Clears the records of the previous round, so that exactly one capture is expected below.
		FSceneCaptureTesting::Reset();
		const auto Capture = TeskuCapture::CaptureByMode(TEXT("Camera"));
		ASSERT_TRUE(Capture.HasValue()) << Utf8(Capture.GetError().Message);
		// The camera mode is called without a size and gives 1600 wide at 16:9, so 1600 * 9 / 16 =
		// 900 high.
		EXPECT_EQ(FIntPoint(Capture.GetValue().Width, Capture.GetValue().Height), FIntPoint(1600, 900));
		EXPECT_EQ(Utf8(Capture.GetValue().Source), "camera");
		const TArray<FSceneCaptureRecord> Records = FSceneCaptureTesting::GetCaptures();
		ASSERT_EQ(Records.Num(), 1);
		EXPECT_FLOAT_EQ(Records[0].FOVAngle, 55.0f);
		EXPECT_TRUE(Records[0].Location.Equals(FVector(500, 0, 200), 1e-3));
		EXPECT_EQ(Records[0].CaptureSource, SCS_FinalColorLDR);
		// Both automatic triggers must be off: the picture is taken once on request, and either
		// flag would let the component render again by itself.
		EXPECT_FALSE(Records[0].bCaptureEveryFrame);
		EXPECT_FALSE(Records[0].bCaptureOnMovement);
	}
	ExpectNothingLeft();

	// No camera selected: the viewport's view.
	SelectActors({Mesh});
	// Differs from the 55 degrees of the camera actor, so the recorded angle shows that the view
	// came from the viewport.
	Client()->ViewFOV = 70.0f;
	FSceneCaptureTesting::Reset();
	const auto FromViewport = TeskuCapture::CaptureCamera(320);
	ASSERT_TRUE(FromViewport.HasValue());
	EXPECT_EQ(FIntPoint(FromViewport.GetValue().Width, FromViewport.GetValue().Height), FIntPoint(320, 180));
	EXPECT_FLOAT_EQ(FSceneCaptureTesting::GetCaptures()[0].FOVAngle, 70.0f);

	// Neither.
	FLevelViewportTesting::CloseAllLevelViewports();
	// Only the mesh is selected and no viewport is open, so both sources of a camera view are
	// missing.
	const auto Neither = TeskuCapture::CaptureCamera(320);
	ASSERT_TRUE(Neither.HasError());
	EXPECT_EQ(Utf8(Neither.GetError().Message), "Select a Camera Actor, or open a level viewport, to capture a camera view.");
	EXPECT_EQ(Utf8(TeskuCapture::CaptureViewport(1600).GetError().Message),
		"There is no 3D viewport to capture. Open a level viewport, or use mode CAMERA.");
}

// Checks the size limits first, then where the camera stands: on the side of the viewport's camera
// if there is one, otherwise on a side that follows the actor's rotation.
TEST_F(FReferenceCaptureTest, ActorPicturesAreSquareBoundedAndTakenFromTheUsersSide)
{
	BuildStool();
	// Requested and resulting edge length: 4000 is cut to 1600, 50 is raised to 128, and 768 lies
	// between the bounds and stays.
	const TPair<int32, int32> Sizes[] = {{4000, 1600}, {50, 128}, {768, 768}};
	for (const auto& Size : Sizes)
	{
		const auto Capture = TeskuCapture::CaptureActor(Root, Size.Key);
		ASSERT_TRUE(Capture.HasValue()) << Utf8(Capture.GetError().Message);
		EXPECT_EQ(Capture.GetValue().Width, Size.Value);
		EXPECT_EQ(Capture.GetValue().Height, Size.Value);
		EXPECT_EQ(Utf8(Capture.GetValue().Source), "actor");
	}
	ExpectNothingLeft();

	// The viewport camera stands on the +Y side: the picture is taken from there, 40 degrees wide, the stool alone.
	const FBox Box = Root->GetComponentsBoundingBox(true, true);
	Client()->SetViewLocation(Box.GetCenter() + FVector(0, 1000, 0));
	FSceneCaptureTesting::Reset();
	ASSERT_TRUE(TeskuCapture::CaptureActor(Root, 256).HasValue());
	FSceneCaptureRecord Record = FSceneCaptureTesting::GetCaptures()[0];
	EXPECT_FLOAT_EQ(Record.FOVAngle, 40.0f);
	const FVector Offset = Record.Location - Box.GetCenter();
	// The distance grows with the box's half diagonal: a length of 100 puts the camera about 302.2
	// away. Lengths below 1 count as 1, so a tiny actor still gets a distance of about 3.02.
	EXPECT_NEAR(Offset.Size(), FMath::Max(Box.GetExtent().Size(), 1.0) * 3.022225161400085, 1e-3);
	EXPECT_GT(Offset.Y, 0.0) << "from the user's side";
	EXPECT_GT(Offset.Z, 0.0) << "from above";
	// With a show-only list the rest of the level stays out of the picture, so each part has to be
	// listed along with the root.
	EXPECT_EQ(Record.PrimitiveRenderMode, ESceneCapturePrimitiveRenderMode::PRM_UseShowOnlyList);
	EXPECT_EQ(Record.ShowOnlyActors.Num(), 4) << "the root and its three parts";

	// Without a viewport camera, the actor's own yaw: +X turned by 90 degrees.
	FLevelViewportTesting::CloseAllLevelViewports();
	// The second value of FRotator is the yaw.
	Root->SetActorRotation(FRotator(0, 90, 0));
	FSceneCaptureTesting::Reset();
	ASSERT_TRUE(TeskuCapture::CaptureActor(Root, 256).HasValue());
	Record = FSceneCaptureTesting::GetCaptures()[0];
	// The box is measured again, since turning the actor can change its bounds and centre.
	const FVector Turned = Record.Location - Root->GetComponentsBoundingBox(true, true).GetCenter();
	EXPECT_GT(Turned.Y, 0.0);
	EXPECT_GT(Turned.X, 0.0) << "(1, -0.4) turned by 90 degrees is (0.4, 1)";

	// The minimum distance must not turn an actor without any extent into an empty picture; it is
	// refused instead.
	AActor* Empty = SpawnEmpty(TEXT("Nothing"));
	EXPECT_EQ(Utf8(TeskuCapture::CaptureActor(Empty, 256).GetError().Message), "That actor has nothing to show.");
}

TEST_F(FReferenceCaptureTest, NothingCanBeCapturedWithoutARenderer)
{
	BuildStool();
	// Has to precede the captures; all three then run to their render or read step and report the
	// failure there.
	FViewportTesting::SetRenderingAvailable(false);
	const auto Viewport = TeskuCapture::CaptureViewport(1600);
	const auto Camera = TeskuCapture::CaptureCamera(1600);
	const auto Actor = TeskuCapture::CaptureActor(Seat, 256);
	// Pointers let the loop visit the three results without copying them or their pictures.
	for (const auto* Result : {&Viewport, &Camera, &Actor})
	{
		ASSERT_TRUE(Result->HasError());
		EXPECT_EQ(Utf8(Result->GetError().Code), "nothing_to_capture");
	}
	EXPECT_EQ(Utf8(Camera.GetError().Message), "The camera view could not be rendered (no renderer).");
	EXPECT_EQ(Utf8(Actor.GetError().Message), "The actor could not be rendered (no renderer).");
	// The failing paths have to release their render targets and capture components too.
	ExpectNothingLeft();
}

TEST_F(FReferenceCaptureTest, EncodingChecksThePixelsAndMakesThemOpaque)
{
	TArray<FColor> Clear;
	// Eight fully transparent pixels for a 4 x 2 picture; an opaque result can then only come from
	// the encoder.
	Clear.Init(FColor(10, 20, 30, 0), 4 * 2);
	uint8 Alpha = 0;
	const auto Encoded = TeskuCapture::EncodePng(Clear, 4, 2, 1600, TEXT("viewport"));
	ASSERT_TRUE(Encoded.HasValue());
	EXPECT_EQ(PngSize(Encoded.GetValue().Png, &Alpha), FIntPoint(4, 2));
	EXPECT_EQ(Alpha, 255);
	// Halves round up: 4 x 1 into 2 gives 2 x 1 (0.5 becomes 1).
	const auto Halves = TeskuCapture::EncodePng(Clear, 4, 2, 2, TEXT("viewport"));
	ASSERT_TRUE(Halves.HasValue());
	EXPECT_EQ(FIntPoint(Halves.GetValue().Width, Halves.GetValue().Height), FIntPoint(2, 1));
	// 3 x 2 needs 6 pixels while 8 are given, and the other two have a side that is zero or
	// negative. All are refused with the same message before anything is encoded.
	for (const FIntPoint Wrong : {FIntPoint(3, 2), FIntPoint(0, 2), FIntPoint(4, -2)})
	{
		const auto Refused = TeskuCapture::EncodePng(Clear, Wrong.X, Wrong.Y, 1600, TEXT("viewport"));
		ASSERT_TRUE(Refused.HasError());
		EXPECT_EQ(Utf8(Refused.GetError().Message), "Nothing to capture: the view has no pixels.");
	}
}

TEST_F(FReferenceCaptureTest, AGoneMeshIsNotExportedForUpload)
{
	UStaticMesh* Doomed = NewMesh(TEXT("/Game/Props/SM_Gone"), FLooksShape::Box(FVector3f(5, 5, 5)));
	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromMesh(Doomed);
	// The target was made while the mesh was valid. Marking the mesh as garbage makes it count as
	// gone at once, without waiting for a collection.
	Doomed->MarkAsGarbage();
	const auto Export = TeskuTexture::ExportTargetForUpload(Target);
	ASSERT_TRUE(Export.HasError());
	EXPECT_EQ(Utf8(Export.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Export.GetError().Message), "The mesh no longer exists.");
}
