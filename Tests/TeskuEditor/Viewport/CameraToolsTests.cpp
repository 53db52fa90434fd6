// create_camera: its defaults, how it is aimed, the active camera, and undo.
#include "ViewportToolTest.h"

#include "CineCameraActor.h"
#include "CineCameraComponent.h"
#include "EngineUtils.h"

namespace
{
	// Runs create_camera and checks the spawned cine camera, the JSON answer, the active camera
	// and the viewports against each other. Cameras() re-reads the level on each call, so its
	// count shows whether a command really spawned something or was refused without a trace.
	// Positions are given in metres and compared with actors in centimetres. The active camera
	// outlives a single command, so the tests also check when it is set, left alone or cleared.
	class FCameraToolsTest : public FViewportToolTest
	{
	protected:
		static TArray<ACineCameraActor*> Cameras()
		{
			TArray<ACineCameraActor*> Found;
			for (TActorIterator<ACineCameraActor> It(World()); It; ++It)
			{
				// Actors already marked for destruction are skipped, so counts taken after an undo
				// or a refusal are true.
				if (IsValid(*It)) { Found.Add(*It); }
			}
			return Found;
		}
	};
}

TEST_F(FCameraToolsTest, ADefaultCameraStandsBehindTheOriginLookingAlongXWithA35mmLens)
{
	const FVector ViewBefore = FirstViewport()->GetViewLocation();
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("create_camera"));
	// Guards the index on the next line, which would be out of bounds without a camera.
	ASSERT_EQ(Cameras().Num(), 1);
	ACineCameraActor* Camera = Cameras()[0];
	EXPECT_EQ(Camera->GetActorLabel(), TEXT("Tesku_Camera"));
	// 3 m behind the origin and 1.6 m up, in centimetres.
	EXPECT_TRUE(Camera->GetActorLocation().Equals(FVector(-300, 0, 160), 1e-6));
	EXPECT_TRUE(Camera->GetActorRotation().Equals(FRotator::ZeroRotator, 1e-6));
	EXPECT_EQ(Camera->GetFolderPath(), FName(TEXT("Tesku/Cameras")));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("name"))), "Tesku_Camera");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
	EXPECT_FALSE(Result->GetBoolField(TEXT("active")));
	EXPECT_EQ(Result->GetNumberField(TEXT("focal_length")), 35.0);
	// A 23.76 mm wide sensor behind a 35 mm lens.
	EXPECT_NEAR(Result->GetNumberField(TEXT("horizontal_fov_deg")), 2.0 * FMath::RadiansToDegrees(FMath::Atan(23.76 / 70.0)), 1e-4);
	// Without set_active the command touches neither the active camera nor the view.
	EXPECT_EQ(TeskuView::GetActiveCamera(), nullptr);
	EXPECT_EQ(FirstViewport()->GetViewLocation(), ViewBefore);

	// Its field of view is what framing through it uses.
	double Fov = 0;
	double Aspect = 0;
	TeskuView::GetCameraFovAndAspect(Camera, Fov, Aspect);
	EXPECT_NEAR(Fov, Result->GetNumberField(TEXT("horizontal_fov_deg")), 1e-4);
	// The aspect comes from the sensor, 23.76 / 13.365 = 1.778, not from a viewport.
	EXPECT_NEAR(Aspect, 23.76 / 13.365, 1e-5);
}

TEST_F(FCameraToolsTest, LookAtWinsOverRotationAndTheSamePointSpawnsNothing)
{
	struct FCase { const char* Params; const char* Code; FRotator Rotation; float FocalLength; };
	// In the first case look_at asks for yaw 90 and rotation_deg for yaw 45; 90 must win. In the
	// third, [0, -10, 30] is roll, pitch, yaw and becomes FRotator(-10, 30, 0). The refused cases
	// never reach the rotation and lens checks, so their zeros are not compared.
	const FCase Cases[] = {
		{R"({"name": "Side", "location": [0, 0, 0], "look_at": [0, 5, 0], "rotation_deg": [0, 0, 45]})", "<ok>", FRotator(0, 90, 0), 35.0f},
		{R"({"name": "Down", "location": [0, 0, 5], "look_at": [0, 0, 0], "focal_length": 50})", "<ok>", FRotator(-90, 0, 0), 50.0f},
		{R"({"name": "Turned", "rotation_deg": [0, -10, 30]})", "<ok>", FRotator(-10, 30, 0), 35.0f},
		{R"({"name": "Same", "location": [1, 2, 3], "look_at": [1, 2, 3.00005]})", "invalid_params", FRotator::ZeroRotator, 0.0f},
		{R"({"focal_length": 2})", "invalid_params", FRotator::ZeroRotator, 0.0f},
	};
	// Counts successes only: the level must gain one camera per success and none for a refusal.
	int32 Made = 0;
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("create_camera"), Case.Params);
		ASSERT_EQ(Code(Envelope), Case.Code) << Case.Params << " -> " << Message(Envelope);
		Made += Envelope.Ok() ? 1 : 0;
		ASSERT_EQ(Cameras().Num(), Made) << Case.Params;
		if (!Envelope.Ok()) { continue; }
		// The newest camera is expected last in level order.
		const ACineCameraActor* Camera = Cameras().Last();
		EXPECT_TRUE(Camera->GetActorRotation().Equals(Case.Rotation, 1e-3)) << Case.Params << " " << Utf8(Camera->GetActorRotation().ToString());
		EXPECT_EQ(Camera->GetCineCameraComponent()->GetCurrentFocalLength(), Case.FocalLength) << Case.Params;
	}
	EXPECT_EQ(Message(Run(TEXT("create_camera"), R"({"location": [1, 2, 3], "look_at": [1, 2, 3]})")), "location and look_at are the same point.");
}

TEST_F(FCameraToolsTest, AnActiveCameraMovesEveryPerspectiveViewportAndUndoTakesItAway)
{
	FLevelEditorViewportClient* Second = FLevelViewportTesting::OpenLevelViewport(LVT_Perspective, FIntPoint(640, 480));
	// Eye and target share a height, so the view from +X is level with yaw 180.
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("create_camera"), R"({"name": "Hero", "location": [2, 0, 1], "look_at": [0, 0, 1], "set_active": true})");
	EXPECT_TRUE(Result->GetBoolField(TEXT("active")));
	ASSERT_EQ(Cameras().Num(), 1);
	ACineCameraActor* Camera = Cameras()[0];
	EXPECT_EQ(TeskuView::GetActiveCamera(), Camera);
	for (const FLevelEditorViewportClient* Client : {FirstViewport(), Second})
	{
		EXPECT_TRUE(Client->GetViewLocation().Equals(FVector(200, 0, 100), 1e-4));
		EXPECT_TRUE(Client->GetViewRotation().Equals(FRotator(0, 180, 0), 1e-3)) << Utf8(Client->GetViewRotation().ToString());
	}

	// One undo must remove the camera and also clear its role as the active one.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(Cameras().IsEmpty());
	EXPECT_EQ(TeskuView::GetActiveCamera(), nullptr);

	// Without viewports only the active camera changes.
	StopRendering();
	Ok(TEXT("create_camera"), R"({"name": "Headless", "set_active": true})");
	ASSERT_NE(TeskuView::GetActiveCamera(), nullptr);
	EXPECT_EQ(TeskuView::GetActiveCamera()->GetActorLabel(), TEXT("Headless"));
	// Still at Hero's position: the headless camera stands at the default (-300, 0, 160), so
	// following it would have changed this. It also shows that the earlier undo did not move the
	// viewport back.
	EXPECT_TRUE(Second->GetViewLocation().Equals(FVector(200, 0, 100), 1e-4));
}

TEST_F(FCameraToolsTest, ARefusedSpawnIsAFailureThatPlacesNothing)
{
	FSpawnTesting::FailNextSpawns(ACineCameraActor::StaticClass());
	// set_active is requested on purpose, so the null check below shows that a failed spawn
	// activates nothing.
	const FTeskuEnvelope Envelope = Run(TEXT("create_camera"), R"({"set_active": true})");
	EXPECT_EQ(Code(Envelope), "failed");
	EXPECT_EQ(Message(Envelope), "The camera could not be spawned.");
	EXPECT_TRUE(Cameras().IsEmpty());
	EXPECT_EQ(TeskuView::GetActiveCamera(), nullptr);
}
