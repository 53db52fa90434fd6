// frame and look_at: what is framed, how far away and from where, and what is moved.
#include "ViewportToolTest.h"

#include "Camera/CameraActor.h"
#include "Components/PrimitiveComponent.h"
#include "EngineUtils.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"

namespace
{
	// Sends commands as JSON through the inherited Run and Ok, then compares the answer, in
	// metres, with the viewport clients and camera actors, which work in centimetres.
	// PlaceImported and PlaceRig build the two kinds of actor that framing treats differently from
	// a plain cube: the first is preferred, the second skipped. The tests carry state from step to
	// step, such as the selection, the open viewports, the undo queue and the active camera, so
	// the order of calls inside a test matters.
	class FAimingToolsTest : public FViewportToolTest
	{
	protected:
		/** A cube whose mesh carries the service's record, as imported ones do. */
		static AStaticMeshActor* PlaceImported(const TCHAR* Label, const FVector& Location)
		{
			// The record goes on a copy; on the mesh that Cube() returns it would also mark other
			// actors using that mesh.
			UStaticMesh* Mesh = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(TEXT("/Game/Tesku/SM_Imported")), TEXT("SM_Imported"));
			Mesh->AddAssetUserData(NewObject<UTeskuAssetUserData>(Mesh));
			return Place(Label, Location, Mesh);
		}

		static AStaticMeshActor* PlaceRig(const TCHAR* Label, const FVector& Location)
		{
			AStaticMeshActor* Rig = Place(Label, Location);
			// The tag alone makes an actor part of a rig; the mesh is the same as a plain actor's.
			Rig->Tags.Add(TeskuView::LightingTag());
			return Rig;
		}
	};
}

TEST_F(FAimingToolsTest, FramesTheSelectionOverTeskuMeshesOverPlainOnesAndNeverARig)
{
	AStaticMeshActor* Plain = Place(TEXT("Plain"), FVector(0, 0, 0));
	PlaceImported(TEXT("Imported"), FVector(1000, 0, 0));
	AStaticMeshActor* Rig = PlaceRig(TEXT("Rig"), FVector(-1000, 0, 0));

	// LookAt is the printed centre in metres. It stays empty for refused cases, which leave the
	// loop before it is read.
	struct FCase { const char* Name; AActor* Selected; const char* Params; const char* Code; std::string LookAt; };
	// The three positions make a wrong choice visible. Only the imported cube at 1000 cm gives
	// 10.000; counting the plain cube too would give 5.000, and Rig with Plain would give -5.000
	// if the rig were not dropped. A selected rig leaves no usable selection, so the choice falls
	// through to the Tesku mesh.
	const FCase Cases[] = {
		{"nothing selected: the Tesku mesh", nullptr, "{}", "<ok>", "[10.000, 0.000, 0.000]"},
		{"a plain mesh selected", Plain, "{}", "<ok>", "[0.000, 0.000, 0.000]"},
		{"a selected rig is left out", Rig, "{}", "<ok>", "[10.000, 0.000, 0.000]"},
		{"named actors, the rig left out", nullptr, R"({"actors": ["Rig", "Plain"]})", "<ok>", "[0.000, 0.000, 0.000]"},
		{"only the rig named", nullptr, R"({"actors": ["Rig"]})", "nothing_to_frame", ""},
		{"an unknown name", nullptr, R"({"actors": ["Nobody"]})", "not_found", ""},
	};
	for (const FCase& Case : Cases)
	{
		// Clears what the previous case selected, since the selection outranks the other sources.
		GEditor->SelectNone(false, true);
		if (Case.Selected) { GEditor->SelectActor(Case.Selected, true, true); }
		const FTeskuEnvelope Envelope = Run(TEXT("frame"), Case.Params);
		// Stops the test on a mismatch, because the lines below read a result that only a success
		// carries.
		ASSERT_EQ(Code(Envelope), Case.Code) << Case.Name << " -> " << Message(Envelope);
		if (!Envelope.Ok()) { continue; }
		const TSharedPtr<FJsonObject> Result = Envelope.Body->GetObjectField(TEXT("result"));
		EXPECT_EQ(VectorText(Result, TEXT("look_at")), Case.LookAt) << Case.Name;
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("target"))), "viewport") << Case.Name;
	}
}

TEST_F(FAimingToolsTest, AnEmptyLevelHasNothingToFrameAndTheViewStays)
{
	for (TActorIterator<AActor> It(World()); It; ++It)
	{
		// Only listed actors with a primitive component are destroyed. Whatever else the level
		// holds must not count as geometry, or the command would succeed.
		if (TeskuCommands::IsListedActor(*It) && It->FindComponentByClass<UPrimitiveComponent>()) { World()->DestroyActor(*It); }
	}
	FLevelEditorViewportClient* Client = FirstViewport();
	ASSERT_NE(Client, nullptr);
	// An arbitrary position, so that a refused command which still moved the view would be
	// noticed.
	Client->SetViewLocation(FVector(1, 2, 3));
	const FTeskuEnvelope Envelope = Run(TEXT("frame"));
	EXPECT_EQ(Code(Envelope), "nothing_to_frame");
	EXPECT_EQ(Message(Envelope), "Nothing to frame: the level has no geometry.");
	EXPECT_EQ(Client->GetViewLocation(), FVector(1, 2, 3));
}

TEST_F(FAimingToolsTest, TheDistanceFitsTheNarrowerHalfAngleWithTheMargin)
{
	// The engine's cube is 1 m on a side: its bounding sphere has a radius of 0.866 m.
	Place(TEXT("Box"), FVector::ZeroVector);
	AStaticMeshActor* Speck = Place(TEXT("Speck"), FVector(500, 0, 0));
	// Scale zero shrinks the bounds to a point, which without a minimum radius would give a
	// distance of 0.
	Speck->SetActorScale3D(FVector::ZeroVector);

	struct FCase { const char* Name; FIntPoint Size; const char* Params; double Distance; };
	// The expected distance is radius / sin(limiting half angle) / (1 - margin). For landscape
	// that is 0.866 / 0.4903 = 1.766, and margin 0.9 divides it by 0.1 to give 17.66. The
	// point-sized box gives 0.01 / 0.4903 / 0.9 = 0.0227.
	const FCase Cases[] = {
		// 16:9 at 90 degrees: the vertical half angle (about 29.4 degrees) limits.
		{"landscape", FIntPoint(1280, 720), R"({"actors": ["Box"], "margin": 0})", 1.766457},
		{"landscape, margin 0.9", FIntPoint(1280, 720), R"({"actors": ["Box"], "margin": 0.9})", 17.664570},
		// Portrait: the horizontal half angle (45 degrees) limits.
		{"portrait", FIntPoint(720, 1280), R"({"actors": ["Box"], "margin": 0})", 1.224745},
		// A box of no size is framed as a sphere of 1 cm, with the default margin 0.1.
		{"zero box", FIntPoint(1280, 720), R"({"actors": ["Speck"]})", 0.022664},
	};
	for (const FCase& Case : Cases)
	{
		// The viewport's proportions decide which half angle limits, so each case must be the only
		// one open. The last case leaves a 1280 x 720 viewport for the checks after the loop.
		FLevelViewportTesting::CloseAllLevelViewports();
		FLevelViewportTesting::OpenLevelViewport(LVT_Perspective, Case.Size);
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("frame"), Case.Params);
		EXPECT_NEAR(Result->GetNumberField(TEXT("distance")), Case.Distance, 1e-5) << Case.Name;
	}

	// Yaw 0 and elevation 0: the eye on +X of the centre at its height, looking back along -X.
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("frame"), R"({"actors": ["Box"], "yaw_deg": 0, "elevation_deg": 0, "margin": 0})");
	// rotation_deg is ordered roll, pitch, yaw, unlike FRotator's pitch, yaw, roll, so the half
	// turn is the last number.
	EXPECT_EQ(VectorText(Result, TEXT("rotation_deg")), "[0.000, 0.000, 180.000]");
	EXPECT_EQ(VectorText(Result, TEXT("eye")), "[1.766, 0.000, 0.000]");
	// Compared without tolerance: the reported distance has to be the full value, not one rounded
	// for the answer.
	EXPECT_EQ(FirstViewport()->GetViewLocation().X, Result->GetNumberField(TEXT("distance")) * 100.0);
}

TEST_F(FAimingToolsTest, ACameraIsMovedInOneUndoStepAndTheViewportsStay)
{
	Place(TEXT("Box"), FVector::ZeroVector);
	ACameraActor* Camera = World()->SpawnActor<ACameraActor>(FVector(-500, 0, 0), FRotator::ZeroRotator);
	Camera->SetActorLabel(TEXT("Cam"));
	const FVector ViewBefore = FirstViewport()->GetViewLocation();

	for (const char* Params : {R"({"camera": "Cam", "yaw_deg": 0, "elevation_deg": 0, "margin": 0})", R"({"camera": "Cam", "eye": [0, 5, 0], "target": [0, 0, 0]})"})
	{
		// Only the frame parameters contain a margin, so that word picks the command.
		const bool bFrame = FString(UTF8_TO_TCHAR(Params)).Contains(TEXT("margin"));
		const TSharedPtr<FJsonObject> Result = Ok(bFrame ? TEXT("frame") : TEXT("look_at"), Params);
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("target"))), "Cam");
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
		// An ACameraActor starts with 90 degrees and 16:9, hence the same 1.766457 m as a
		// landscape viewport.
		const FVector Expected = bFrame ? FVector(176.6457, 0, 0) : FVector(0, 500, 0);
		EXPECT_TRUE(Camera->GetActorLocation().Equals(Expected, 0.001)) << Utf8(Camera->GetActorLocation().ToString());
		EXPECT_EQ(FirstViewport()->GetViewLocation(), ViewBefore);
		EXPECT_EQ(Utf8(Undo()->GetTransaction(Undo()->GetQueueLength() - 1)->GetTitle().ToString()), bFrame ? "Tesku: frame" : "Tesku: look_at");
	}
	// A third recorded move, though it leaves the camera where it was. Looking from +Y to the
	// origin means facing -Y, a yaw of -90.
	EXPECT_EQ(VectorText(Ok(TEXT("look_at"), R"({"camera": "Cam", "eye": [0, 5, 0], "target": [0, 0, 0]})"), TEXT("rotation_deg")), "[0.000, 0.000, -90.000]");
	// One undo for each of the three camera commands; the last must bring back the spawn position.
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(Camera->GetActorLocation().Equals(FVector(-500, 0, 0), 0.001)) << Utf8(Camera->GetActorLocation().ToString());
}

TEST_F(FAimingToolsTest, EveryPerspectiveViewportGoesToOneEyeWithTheFirstsViewAndOrthographicOnesStay)
{
	Place(TEXT("Box"), FVector::ZeroVector);
	// Framed by its own square view, this viewport would need only 1.224745 m. The 1.766457
	// expected below shows that the first viewport's proportions decide for both.
	FLevelEditorViewportClient* Square = FLevelViewportTesting::OpenLevelViewport(LVT_Perspective, FIntPoint(800, 800));
	FLevelEditorViewportClient* Top = FLevelViewportTesting::OpenLevelViewport(LVT_OrthoXY, FIntPoint(800, 800));
	Top->ViewTransformOrthographic.SetLocation(FVector(0, 0, 900));
	// An orthographic client keeps a separate perspective transform. A stray write there would not
	// show until the viewport changed type, so both are checked.
	const FVector TopPerspective = Top->ViewTransformPerspective.GetLocation();
	const int32 Redraws = FirstViewport()->GetInvalidateCount();

	const TSharedPtr<FJsonObject> Result = Ok(TEXT("frame"), R"({"actors": ["Box"], "margin": 0})");
	EXPECT_NEAR(Result->GetNumberField(TEXT("distance")), 1.766457, 1e-5);
	EXPECT_EQ(FirstViewport()->GetViewLocation(), Square->GetViewLocation());
	EXPECT_EQ(FirstViewport()->GetViewRotation(), Square->GetViewRotation());
	EXPECT_GT(FirstViewport()->GetInvalidateCount(), Redraws);
	EXPECT_EQ(Top->ViewTransformOrthographic.GetLocation(), FVector(0, 0, 900));
	EXPECT_EQ(Top->ViewTransformPerspective.GetLocation(), TopPerspective);

	Ok(TEXT("look_at"), R"({"eye": [3, 0, 2], "target": [0, 0, 0]})");
	EXPECT_EQ(Square->GetViewLocation(), FVector(300, 0, 200));
	EXPECT_EQ(Top->ViewTransformOrthographic.GetLocation(), FVector(0, 0, 900));
	// A view command records nothing when it moves only viewports.
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
}

TEST_F(FAimingToolsTest, WithoutRenderingTheActiveCameraIsMovedElseThereIsNoViewport)
{
	Place(TEXT("Box"), FVector::ZeroVector);
	// The viewport stays open but no longer counts, as the switch back further down shows without
	// opening another.
	StopRendering();
	EXPECT_EQ(Code(Run(TEXT("frame"))), "no_viewport");
	EXPECT_EQ(Message(Run(TEXT("look_at"), R"({"eye": [1, 0, 0], "target": [0, 0, 0]})")),
		"No level viewport is open (headless session?) and no camera was given; create_camera first.");
	// The same point is refused before anything is looked up.
	EXPECT_EQ(Message(Run(TEXT("look_at"), R"({"eye": [1, 0, 0], "target": [1, 0, 0.00005]})")), "eye and target are the same point.");

	ACameraActor* Camera = World()->SpawnActor<ACameraActor>(FVector(-500, 0, 0), FRotator::ZeroRotator);
	Camera->SetActorLabel(TEXT("Active"));
	TeskuView::SetActiveCamera(Camera);
	EXPECT_EQ(Utf8(Ok(TEXT("frame"))->GetStringField(TEXT("target"))), "Active");
	EXPECT_FALSE(Camera->GetActorLocation().Equals(FVector(-500, 0, 0), 0.001));

	// With rendering the open viewports come before the active camera.
	SetIsRunningCommandlet(false);
	EXPECT_EQ(Utf8(Ok(TEXT("frame"))->GetStringField(TEXT("target"))), "viewport");
	World()->DestroyActor(Camera);
	// A destroyed camera must not be handed out as the active one.
	EXPECT_EQ(TeskuView::GetActiveCamera(), nullptr);
}
