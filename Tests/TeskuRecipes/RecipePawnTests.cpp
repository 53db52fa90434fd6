// The demo pawn (keys and mouse, shots, throws, looking), its HUD on a 1920 x 1080 canvas and the
// game mode that starts a level with both.
#include "Components/CapsuleComponent.h"
#include "Engine/Canvas.h"
#include "Engine/Engine.h"
#include "EngineUtils.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/PlayerController.h"
#include "Kismet/GameplayStatics.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/PhysicsTesting.h"
#include "Testing/PlayerInputTesting.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuRecipePawn.h"

// Drives the pawn by simulated keys and mouse or by direct calls, and reads back what it did.
// SetUp() builds a world with a possessed pawn and a profile of one metal and one glass row, which
// shots and breakables look up. Input takes effect in the world's tick, so a test sets keys, calls
// Step() and then reads the recorded inputs; Fire(), Throw() and LookAtPoint() act at once.
// Impulses, drawn lines and log lines are checked through the test journals, the canvas and the
// log capture.
class FRecipePawnTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		// The body journals and the simulated input are static and outlive a world, so they are
		// cleared before the new pawn and player exist.
		UE::Testing::ResetBodyJournals();
		FPlayerInputTesting::Reset();
		World = NewGameWorld();
		Pawn = World->SpawnActor<ATeskuRecipePawn>(FVector(-500, 0, 0), FRotator::ZeroRotator);
		Player = World->SpawnActor<APlayerController>();
		Player->Possess(Pawn);
		FTeskuImpactEffect Metal = Row(TEXT("Metal"), {TEXT("metal")});
		Metal.Sound = FSoftObjectPath(NewSound(TEXT("SW_Ping")));
		// Doubles the shot's push, which sets the row's scale apart from the default of 1 in the
		// impulse checked later.
		Metal.ImpulseScale = 2.0f;
		FTeskuImpactEffect Glass = Row(TEXT("Glass"), {TEXT("glass")});
		Glass.BreakSpeed = 250.0f;
		Pawn->Profile = NewProfile(TEXT("DA_Range"), {Metal, Glass});
	}

	// Puts a 100 cm box at the origin whose record gives the class asked for. The substrate is
	// metal_steel whatever the class, and bSimulating decides whether a shot can push it.
	AStaticMeshActor* Target(const TCHAR* Name, const TCHAR* Class, bool bSimulating)
	{
		UStaticMesh* Mesh = NewBoxMesh(Name);
		AddRecord(Mesh, {Material(Class, TEXT("metal_steel"))});
		AStaticMeshActor* Actor = Place(World, Mesh, FVector::ZeroVector, true);
		Actor->GetStaticMeshComponent()->SetSimulatePhysics(bSimulating);
		return Actor;
	}

	void Step() { World->Tick(LEVELTICK_All, 1.0f / 60.0f); }

	// Tells thrown objects from placed ones by their buoyancy component, which Target() does not
	// add.
	int32 Thrown() const
	{
		int32 Count = 0;
		for (TActorIterator<AStaticMeshActor> It(World); It; ++It) { Count += It->FindComponentByClass<UTeskuBuoyancyComponent>() ? 1 : 0; }
		return Count;
	}

	UWorld* World = nullptr;
	ATeskuRecipePawn* Pawn = nullptr;
	APlayerController* Player = nullptr;
};

TEST_F(FRecipePawnTest, KeysWalkAlongTheHeadingAndTheMouseLooks)
{
	// The steep pitch is there to be ignored: walking along the view itself would give an input
	// with a vertical part.
	Player->SetControlRotation(FRotator(-60, 90, 0));
	FPlayerInputTesting::HoldKey(Player, EKeys::W);
	FPlayerInputTesting::HoldKey(Player, EKeys::S);
	Step();
	EXPECT_TRUE(FPlayerInputTesting::GetPawnInputs(Pawn).IsEmpty()) << "W with S goes nowhere";

	FPlayerInputTesting::ReleaseKey(Player, EKeys::W);
	// At yaw 90 forward is +Y, so S alone gives (0, -1, 0) at full length. The step before
	// recorded nothing, hence exactly one input.
	Step();
	TArray<FPlayerInputTesting::FPawnInput> Inputs = FPlayerInputTesting::GetPawnInputs(Pawn);
	ASSERT_EQ(Inputs.Num(), 1);
	EXPECT_TRUE(Inputs[0].Value.Equals(FVector(0, -1, 0), 1e-6)) << "back along the heading, whatever the pitch";
	FPlayerInputTesting::ReleaseKey(Player, EKeys::S);

	// Clears the walking input too, so the two entries read below are the mouse's alone.
	FPlayerInputTesting::Reset();
	Pawn->MouseSensitivity = 2.0f;
	// A sensitivity of 2 turns (10, 4) into a yaw of 20 and a pitch of -8: the vertical axis is
	// flipped. The yaw then goes from 90 to 110.
	FPlayerInputTesting::SetMouseDelta(Player, 10, 4);
	Step();
	Inputs = FPlayerInputTesting::GetPawnInputs(Pawn);
	ASSERT_EQ(Inputs.Num(), 2);
	EXPECT_EQ(Inputs[0].Kind, FPlayerInputTesting::EInputKind::Yaw);
	EXPECT_FLOAT_EQ(Inputs[0].Value.X, 20.0f);
	EXPECT_EQ(Inputs[1].Kind, FPlayerInputTesting::EInputKind::Pitch);
	EXPECT_FLOAT_EQ(Inputs[1].Value.X, -8.0f);
	EXPECT_NEAR(Player->GetControlRotation().Yaw, 110.0, 1e-4);
	EXPECT_NEAR(Pawn->GetActorRotation().Yaw, 110.0, 1e-4) << "the body turns with the view's yaw";
	EXPECT_NEAR(Pawn->GetActorRotation().Pitch, 0.0, 1e-4) << "but not its pitch";

	// A player that is not local moves nothing.
	FPlayerInputTesting::Reset();
	FPlayerInputTesting::SetLocal(Player, false);
	FPlayerInputTesting::HoldKey(Player, EKeys::D);
	FPlayerInputTesting::SetMouseDelta(Player, 10, 4);
	Step();
	EXPECT_TRUE(FPlayerInputTesting::GetPawnInputs(Pawn).IsEmpty());
}

TEST_F(FRecipePawnTest, APressActsOnceWhileTheKeyIsHeld)
{
	Pawn->Throwables.Add(NewBoxMesh(TEXT("SM_Ball")));
	// One press followed by three ticks: the throw belongs to the press, so the ticks after the
	// first must not throw again.
	FPlayerInputTesting::PressKey(Player, EKeys::E);
	Step();
	Step();
	Step();
	EXPECT_EQ(Thrown(), 1);
	FPlayerInputTesting::PressKey(Player, EKeys::SpaceBar);
	Step();
	EXPECT_EQ(Pawn->JumpCurrentCount, 1);
	EXPECT_TRUE(Pawn->GetCharacterMovement()->IsFalling());
}

TEST_F(FRecipePawnTest, AShotPushesPlaysAndTellsTheBreakable)
{
	AStaticMeshActor* Crate = Target(TEXT("SM_Crate"), TEXT("metal"), true);
	FRecipesLogCapture Log;
	// The direction is deliberately not of unit length. If it were used as it stands, the push
	// would be 1600 and not 400 x 2 = 800.
	ASSERT_TRUE(Pawn->Fire(FVector(-300, 0, 0), FVector(2, 0, 0)));
	EXPECT_EQ(Pawn->LastShotActor, Crate->GetActorLabel());
	EXPECT_EQ(Pawn->LastShot.Row, FName(TEXT("Metal")));
	const TArray<UE::Testing::FBodyForceRecord> Pushes = UE::Testing::GetBodyImpulses(Crate->GetStaticMeshComponent());
	ASSERT_EQ(Pushes.Num(), 1);
	EXPECT_EQ(Pushes[0].Kind, UE::Testing::EBodyForceKind::ImpulseAtLocation);
	EXPECT_TRUE(Pushes[0].Value.Equals(FVector(800, 0, 0), 1e-3)) << "400 times the row's scale of 2, along the shot";
	// The shot starts at x -300 and meets the near face of the 100 cm box, 50 cm short of its
	// centre.
	EXPECT_TRUE(Pushes[0].Location.Equals(FVector(-50, 0, 0), 1e-3));
	const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
	ASSERT_EQ(Lines.Num(), 1);
	// Slot and source are read back from the result, so the line is tested for agreeing with the
	// shot and not for particular values.
	const FTeskuHitMaterial& Hit = Pawn->LastShot.Material;
	EXPECT_EQ(Lines[0], FString::Printf(TEXT("Shot %s: class=metal substrate=metal_steel slot=%s source=ETeskuHitSource::%s row=Metal matched_by=material_class decal=- effect=- sound=SW_Ping"),
							*Crate->GetActorLabel(), *Hit.SlotName.ToString(), *StaticEnum<ETeskuHitSource>()->GetNameStringByValue((int64)Hit.Source)));
	// The pane goes to the same spot, so the crate has to be out of the line of fire.
	Crate->Destroy();

	// A resting glass pane: no push, but its breakable hears the shot and shatters.
	AStaticMeshActor* Pane = Target(TEXT("SM_Pane"), TEXT("glass"), false);
	UTeskuBreakableComponent* Breakable = AddComponent<UTeskuBreakableComponent>(Pane);
	// The breakable needs the profile with the glass row to know its break speed; the pawn's own
	// profile is not handed to it here.
	Breakable->Profile = Pawn->Profile;
	EXPECT_TRUE(Pawn->Fire(FVector(-300, 0, 0), FVector(1, 0, 0)));
	EXPECT_TRUE(Breakable->bBroken);
	EXPECT_TRUE(UE::Testing::GetBodyImpulses(Pane->GetStaticMeshComponent()).IsEmpty());

	// A miss: "(nothing)", a default result, no line.
	FRecipesLogCapture Quiet;
	EXPECT_FALSE(Pawn->Fire(FVector(-300, 0, 0), FVector(0, 1, 0)));
	EXPECT_EQ(Pawn->LastShotActor, TEXT("(nothing)"));
	// The pane's result must not linger after a miss, or the HUD would describe an old hit under
	// "(nothing)".
	EXPECT_EQ(Pawn->LastShot.Row, NAME_None);
	EXPECT_FLOAT_EQ(Pawn->LastShot.ImpulseScale, 1.0f);
	EXPECT_TRUE(Quiet.Of(ELogVerbosity::Display).IsEmpty());
}

TEST_F(FRecipePawnTest, ThrowsTakeTheListInTurnSkippingWhatCannotLoad)
{
	UStaticMesh* A = NewBoxMesh(TEXT("SM_A"));
	UStaticMesh* C = NewBoxMesh(TEXT("SM_C"));
	// The middle entry names an asset that does not exist, so loading it fails when its turn
	// comes.
	Pawn->Throwables = {TSoftObjectPtr<UStaticMesh>(A), TSoftObjectPtr<UStaticMesh>(FSoftObjectPath(TEXT("/Game/Missing/SM_B.SM_B"))), TSoftObjectPtr<UStaticMesh>(C)};
	Pawn->GetCharacterMovement()->Velocity = FVector(0, 100, 0);
	Player->SetControlRotation(FRotator::ZeroRotator);
	TArray<UStaticMesh*> Meshes;
	// Five throws over three entries wrap round. The failed load returns null but still uses up
	// its turn, so the order is A, nothing, C, A, nothing, and the next throw is C again.
	for (int32 Throw = 0; Throw < 5; ++Throw)
	{
		const AStaticMeshActor* Thrown = Cast<AStaticMeshActor>(Pawn->Throw());
		Meshes.Add(Thrown ? Thrown->GetStaticMeshComponent()->GetStaticMesh() : nullptr);
	}
	EXPECT_EQ(Meshes, TArray<UStaticMesh*>({A, nullptr, C, A, nullptr}));

	AStaticMeshActor* Thrown = Cast<AStaticMeshActor>(Pawn->Throw());
	ASSERT_NE(Thrown, nullptr);
	// The distance grows with the mesh: its bounding radius plus 60 cm ahead of the eye, so a
	// large object does not start inside the pawn.
	const double Ahead = C->GetBounds().SphereRadius + 60.0;
	EXPECT_TRUE(Thrown->GetActorLocation().Equals(Pawn->GetPawnViewLocation() + FVector(Ahead, 0, 0), 1e-3));
	UStaticMeshComponent* Body = Thrown->GetStaticMeshComponent();
	EXPECT_TRUE(Body->IsSimulatingPhysics());
	EXPECT_EQ(Body->GetCollisionProfileName(), FName(TEXT("PhysicsActor")));
	// 900 along the view plus the pawn's own velocity of 100 along Y.
	EXPECT_TRUE(Body->GetPhysicsLinearVelocity().Equals(FVector(900, 100, 0), 1e-3));
	EXPECT_NEAR(Thrown->GetLifeSpan(), 90.0f, 1e-3f);
	EXPECT_NE(Thrown->FindComponentByClass<UTeskuCollisionSoundComponent>(), nullptr);
	EXPECT_TRUE(Body->BodyInstance.bNotifyRigidBodyCollision) << "its collision sounds began play";

	Pawn->Throwables.Reset();
	EXPECT_EQ(Pawn->Throw(), nullptr);
}

TEST_F(FRecipePawnTest, LookingStraightUpPitchesTheViewAndKeepsThePawnInPlace)
{
	const FVector Before = Pawn->GetActorLocation();
	// Measured from the eye and not from the pawn's origin, so the direction is exactly vertical.
	// It has no heading, and the yaw has to stay a plain 0.
	Pawn->LookAtPoint(Pawn->GetPawnViewLocation() + FVector(0, 0, 500));
	EXPECT_NEAR(Player->GetControlRotation().Pitch, 90.0, 1e-3);
	EXPECT_NEAR(Player->GetControlRotation().Yaw, 0.0, 1e-3);
	EXPECT_NEAR(Pawn->GetActorRotation().Yaw, 0.0, 1e-3);
	EXPECT_TRUE(Pawn->GetActorLocation().Equals(Before));

	Pawn->LookAtPoint(Pawn->GetPawnViewLocation() + FVector(0, 100, 0));
	EXPECT_NEAR(Pawn->GetActorRotation().Yaw, 90.0, 1e-3);
	EXPECT_TRUE(Pawn->GetPawnViewLocation().Equals(Before + FVector(0, 0, 64), 1e-3)) << "the camera sits 64 cm up";
	EXPECT_FLOAT_EQ(Pawn->GetCapsuleComponent()->GetUnscaledCapsuleRadius(), 34.0f);
	EXPECT_FLOAT_EQ(Pawn->GetCharacterMovement()->MaxWalkSpeed, 450.0f);
}

TEST_F(FRecipePawnTest, TheHudDrawsTheCrosshairThenWhatTheLastShotHit)
{
	FActorSpawnParameters Owned;
	// The HUD reaches its player, and through it the pawn, by way of its owner.
	Owned.Owner = Player;
	ATeskuRecipeHUD* Hud = World->SpawnActor<ATeskuRecipeHUD>(Owned);
	UCanvas* Canvas = FPlayerInputTesting::DrawHUD(Hud, 1920, 1080);
	ASSERT_EQ(Canvas->DrawnLines.Num(), 4);
	EXPECT_TRUE(Canvas->DrawnTexts.IsEmpty()) << "nothing shot yet";
	// The centre of a 1920 x 1080 canvas is (960, 540). Each arm runs from 3 to 10 pixels away
	// from it, leaving a gap in the middle.
	const FVector2D Arms[4][2] = {{{950, 540}, {957, 540}}, {{963, 540}, {970, 540}}, {{960, 530}, {960, 537}}, {{960, 543}, {960, 550}}};
	for (int32 Arm = 0; Arm < 4; ++Arm)
	{
		EXPECT_TRUE(Canvas->DrawnLines[Arm].Start.Equals(Arms[Arm][0]));
		EXPECT_TRUE(Canvas->DrawnLines[Arm].End.Equals(Arms[Arm][1]));
		EXPECT_FLOAT_EQ(Canvas->DrawnLines[Arm].Thickness, 2.0f);
		EXPECT_TRUE(NearColour(Canvas->DrawnLines[Arm].Color, FLinearColor(1, 1, 1, 0.85f)));
	}

	// Covers the optional parts of the text: an empty class becomes "(no class)", an empty
	// substrate loses its slash, and an unset row prints as None with empty brackets.
	const struct
	{
		const TCHAR* Actor;
		const TCHAR* Class;
		const TCHAR* Substrate;
		ETeskuHitSource Source;
		const TCHAR* Row;
		const TCHAR* MatchedBy;
		const TCHAR* First;
		const TCHAR* Second;
	} Cases[] = {
		{TEXT("(nothing)"), TEXT(""), TEXT(""), ETeskuHitSource::None, TEXT(""), TEXT(""), TEXT("(nothing)  \u00B7  (no class)"), TEXT("from None  \u00B7  row None ()")},
		{TEXT("Lamp"), TEXT("metal"), TEXT("metal_brass"), ETeskuHitSource::Slot, TEXT("Brass"), TEXT("substrate"), TEXT("Lamp  \u00B7  metal / metal_brass"),
			TEXT("from Slot  \u00B7  row Brass (substrate)")},
		{TEXT("Floor"), TEXT(""), TEXT(""), ETeskuHitSource::Surface, TEXT("Stone"), TEXT("surface"), TEXT("Floor  \u00B7  (no class)"),
			TEXT("from Surface  \u00B7  row Stone (surface)")},
	};
	for (const auto& Case : Cases)
	{
		Pawn->LastShotActor = Case.Actor;
		// Starts each case from a default result, so no field set for the case before shows up in
		// this one's text.
		Pawn->LastShot = FTeskuImpactResult();
		Pawn->LastShot.Material.MaterialClass = Case.Class;
		Pawn->LastShot.Material.Substrate = Case.Substrate;
		Pawn->LastShot.Material.Source = Case.Source;
		Pawn->LastShot.Row = *Case.Row ? FName(Case.Row) : NAME_None;
		Pawn->LastShot.MatchedBy = Case.MatchedBy;
		Canvas = FPlayerInputTesting::DrawHUD(Hud, 1920, 1080);
		ASSERT_EQ(Canvas->DrawnTexts.Num(), 2);
		EXPECT_EQ(Canvas->DrawnTexts[0].Text, Case.First);
		EXPECT_EQ(Canvas->DrawnTexts[1].Text, Case.Second);
		// On a canvas 1080 high the two lines sit 92 and 58 pixels above the bottom edge.
		EXPECT_TRUE(Canvas->DrawnTexts[0].Position.Equals(FVector2D(32, 988)));
		EXPECT_TRUE(Canvas->DrawnTexts[1].Position.Equals(FVector2D(32, 1022)));
		EXPECT_EQ(Canvas->DrawnTexts[0].Font, UEngine::GetLargeFont());
		EXPECT_EQ(Canvas->DrawnTexts[1].Font, UEngine::GetMediumFont());
		EXPECT_TRUE(NearColour(Canvas->DrawnTexts[0].Color, FLinearColor(0.71f, 0.55f, 1.0f, 1.0f)));
	}

	// Another pawn, or none: the crosshair only.
	Player->Possess(World->SpawnActor<APawn>());
	Canvas = FPlayerInputTesting::DrawHUD(Hud, 1920, 1080);
	EXPECT_EQ(Canvas->DrawnLines.Num(), 4);
	EXPECT_TRUE(Canvas->DrawnTexts.IsEmpty());
}

TEST_F(FRecipePawnTest, TheGameModeStartsWithTheRecipePawnAndHud)
{
	// The class defaults are enough here, since a level that uses the mode reads its pawn and HUD
	// classes from them.
	const ATeskuRecipeGameMode* Mode = GetDefault<ATeskuRecipeGameMode>();
	EXPECT_EQ(Mode->DefaultPawnClass.Get(), ATeskuRecipePawn::StaticClass());
	EXPECT_EQ(Mode->HUDClass.Get(), ATeskuRecipeHUD::StaticClass());

	// A pawn that asks for the player is taken at begin play.
	EXPECT_EQ(GetDefault<ATeskuRecipePawn>()->AutoPossessPlayer, EAutoReceiveInput::Disabled);
	FActorSpawnParameters Deferred;
	// Holds the spawn open so that AutoPossessPlayer can be set before begin play, which is when
	// it is acted on.
	Deferred.bDeferConstruction = true;
	ATeskuRecipePawn* Placed = World->SpawnActor<ATeskuRecipePawn>(FVector(0, 500, 0), FRotator::ZeroRotator, Deferred);
	Placed->AutoPossessPlayer = EAutoReceiveInput::Player0;
	UGameplayStatics::FinishSpawningActor(Placed, Placed->GetActorTransform());
	EXPECT_EQ(Placed->GetController(), Player);
	// A controller has one pawn at a time, so taking the placed one leaves the fixture's pawn
	// without a controller.
	EXPECT_EQ(Pawn->GetController(), nullptr);
}
