// The recipe console commands typed as a person or the timed runner would: finding actors, aiming
// around cover, releasing, looking, moving, flying, stepping, reporting, and doing nothing
// outside play.
#include "Editor/EditorBoot.h"
#include "Editor/EditorEngine.h"
#include "Engine/Engine.h"
#include "EngineUtils.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "GameFramework/PlayerController.h"
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Support/RecipesTestSupport.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuRecipeCommands.h"
#include "TeskuRecipePawn.h"

// Runs recipe console commands against a live game world and checks what they leave behind. Play()
// has to come first in a test that uses the world, because it fills in World, Pawn, Player and
// Box, which Labelled() and the expectations then rely on. A typed line goes through the engine's
// Exec to the command, and the result is read back from the pawn, the controller's rotation, the
// actors or the captured log. Some tests also call the helpers behind the commands directly.
class FRecipeCommandsTest : public FRecipesTest
{
protected:
	/** The game world the engine plays (the first game context's), begun, with a recipe pawn and its player. */
	void Play()
	{
		for (const FWorldContext* Context : GEngine->GetWorldContexts())
		{
			if (Context->WorldType == EWorldType::Game && Context->World()) { World = Context->World(); }
		}
		ASSERT_NE(World, nullptr);
		// The engine's own world may already be running, and beginning play a second time would be
		// wrong.
		if (!World->HasBegunPlay()) { World->BeginPlay(); }
		Pawn = World->SpawnActor<ATeskuRecipePawn>(FVector(-500, 0, 0), FRotator::ZeroRotator);
		Player = World->SpawnActor<APlayerController>();
		// Aiming shows in the controller's rotation, so the pawn needs a player before any command
		// is typed.
		Player->Possess(Pawn);
		Box = NewBoxMesh(TEXT("SM_Box"));
	}

	AStaticMeshActor* Labelled(const TCHAR* Label, const FVector& Location, const FVector& Scale = FVector::OneVector)
	{
		AStaticMeshActor* Actor = Place(World, Box, Location, true);
		Actor->SetActorScale3D(Scale);
		Actor->SetActorLabel(Label);
		return Actor;
	}

	// Passes no world, so each command has to find the play world, the pawn and the actors by
	// itself.
	static void Type(const TCHAR* Line) { GEngine->Exec(nullptr, Line, *GLog); }

	UWorld* World = nullptr;
	ATeskuRecipePawn* Pawn = nullptr;
	APlayerController* Player = nullptr;
	UStaticMesh* Box = nullptr;
};

TEST_F(FRecipeCommandsTest, QuotedWordsJoinAndLabelsBeatNames)
{
	// Arguments arrive already split at spaces, so a quoted label comes in pieces. A quote left
	// open takes everything up to the end, and a lone quote opens an empty word: joined with the
	// next piece by a space, it gives " x".
	const struct
	{
		TArray<FString> Typed;
		TArray<FString> Joined;
	} Cases[] = {
		{{TEXT("\"Glass"), TEXT("Pane\""), TEXT("90")}, {TEXT("Glass Pane"), TEXT("90")}},
		{{TEXT("\"Steel Target\""), TEXT("0")}, {TEXT("Steel Target"), TEXT("0")}},
		{{TEXT("\"Open"), TEXT("ended")}, {TEXT("Open ended")}},
		{{TEXT("\""), TEXT("x\"")}, {TEXT(" x")}},
		{{TEXT("Vase")}, {TEXT("Vase")}},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(TeskuRecipeCommands::JoinQuotedArgs(Case.Typed), Case.Joined); }

	Play();
	// Three rivals for "vase": an actor with that object name but another label, and two whose
	// labels differ in case alone. The first labelled one has to win, though the named one was
	// spawned earlier.
	FActorSpawnParameters Named;
	Named.Name = FName(TEXT("Vase"));
	AActor* ByName = World->SpawnActor<AActor>(Named);
	ByName->SetActorLabel(TEXT("Something else"));
	AStaticMeshActor* ByLabel = Labelled(TEXT("Vase"), FVector(0, 300, 0));
	Labelled(TEXT("VASE"), FVector(0, 600, 0));
	EXPECT_EQ(TeskuRecipeCommands::FindActorByLabelOrName(World, TEXT("vase")), ByLabel);
	// No label matches this object name, so the search falls back to names.
	EXPECT_EQ(TeskuRecipeCommands::FindActorByLabelOrName(World, ByLabel->GetName()), ByLabel);
	EXPECT_EQ(TeskuRecipeCommands::FindActorByLabelOrName(World, TEXT("nothing")), nullptr);
}

TEST_F(FRecipeCommandsTest, FireAtAimsAtTheBoundsCentrePlusAWholeOffset)
{
	Play();
	AStaticMeshActor* Target = Labelled(TEXT("Steel Target"), FVector::ZeroVector);
	const FVector View = Pawn->GetPawnViewLocation();
	// The target's centre is the origin, so Wanted equals the offset itself. One or two numbers
	// are not padded with zeros: the offset counts when all three are there, and otherwise the
	// shot goes to the centre.
	const struct
	{
		const TCHAR* Line;
		FVector Wanted;
	} Cases[] = {
		{TEXT("Tesku.Recipes.FireAt \"Steel Target\" 0 0 30"), FVector(0, 0, 30)},
		{TEXT("Tesku.Recipes.FireAt \"Steel Target\" 0 20"), FVector::ZeroVector},
		{TEXT("Tesku.Recipes.FireAt \"Steel Target\" 9"), FVector::ZeroVector},
		{TEXT("Tesku.Recipes.FireAt \"steel target\""), FVector::ZeroVector},
	};
	for (const auto& Case : Cases)
	{
		// Cleared for each case, or a hit from the case before could pass for this one.
		Pawn->LastShotActor.Reset();
		Type(Case.Line);
		EXPECT_EQ(Pawn->LastShotActor, TEXT("Steel Target")) << TCHAR_TO_UTF8(Case.Line);
		// Compares directions from the eye, since the controller holds a rotation and not the
		// point aimed at.
		EXPECT_TRUE(Player->GetControlRotation().Vector().Equals((Case.Wanted - View).GetSafeNormal(), 1e-4)) << TCHAR_TO_UTF8(Case.Line);
	}
	EXPECT_TRUE(Pawn->GetActorLocation().Equals(FVector(-500, 0, 0)));
	(void)Target;

	// A missing actor: the warning with its name; the pawn neither moves nor turns.
	FRecipesLogCapture Log;
	// Taken after the shots above, so any turn towards a ghost would show against the last real
	// aim.
	const FRotator Before = Player->GetControlRotation();
	Type(TEXT("Tesku.Recipes.FireAt Ghost"));
	EXPECT_EQ(Log.Of(ELogVerbosity::Warning), TArray<FString>({TEXT("Tesku.Recipes.FireAt: no play world, recipe pawn or actor 'Ghost'.")}));
	EXPECT_TRUE(Player->GetControlRotation().Equals(Before));
}

TEST_F(FRecipeCommandsTest, ACoveredTargetIsShotWhereItShowsTheSameWayEveryTime)
{
	Play();
	// The box is 100 cm a side, so the target reaches z 50 and the wall, 140 high and centred at z
	// -30, ends at 40. The eye is at x -500, z 64: its line to the centre crosses x -200 at z 25.6
	// and is blocked, while a line to the target's top front edge crosses at about 54.7 and clears
	// the wall.
	AStaticMeshActor* Target = Labelled(TEXT("Target"), FVector::ZeroVector);
	// A wall up to z 40 at x -200 hides the centre but not the target's top.
	Labelled(TEXT("Wall"), FVector(-200, 0, -30), FVector(0.2, 4, 1.4));
	FVector Origin, Extent;
	Target->GetActorBounds(true, Origin, Extent, false);
	const FVector First = TeskuRecipeCommands::FindAimPoint(World, Pawn, Target, Origin, Origin, Extent);
	EXPECT_FALSE(First.Equals(Origin));
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		// Counts grid steps from the low edge of the bounds. With an extent of 50 a step is 100 /
		// 8 = 12.5 cm, so a whole number from 0 to 8 means one of nine points on this axis.
		const double Step = (First[Axis] - (Origin[Axis] - Extent[Axis])) / (2.0 * Extent[Axis] / 8.0);
		EXPECT_NEAR(Step, FMath::RoundToDouble(Step), 1e-6) << "a point of the 9 x 9 x 9 grid";
	}
	EXPECT_GT(First.Z, 0.0) << "above the wall's line of sight";
	// A search with random samples could pass once; equal answers on repeated calls show that the
	// order is fixed.
	for (int32 Run = 0; Run < 3; ++Run) { EXPECT_TRUE(TeskuRecipeCommands::FindAimPoint(World, Pawn, Target, Origin, Origin, Extent).Equals(First)); }
	Type(TEXT("Tesku.Recipes.FireAt Target"));
	EXPECT_EQ(Pawn->LastShotActor, TEXT("Target"));

	// All hidden: aimed at the wanted point, and the wall takes the shot.
	Labelled(TEXT("Big Wall"), FVector(-300, 0, 0), FVector(0.2, 6, 6));
	// The big wall spans 300 cm each way from the axis at x -300, across the sight line to every
	// grid point. With nothing visible, the wanted point comes back unchanged.
	EXPECT_TRUE(TeskuRecipeCommands::FindAimPoint(World, Pawn, Target, Origin, Origin, Extent).Equals(Origin));
	Type(TEXT("Tesku.Recipes.FireAt Target"));
	EXPECT_EQ(Pawn->LastShotActor, TEXT("Big Wall"));
}

TEST_F(FRecipeCommandsTest, ReleaseDropsAndSpinsAPrimitiveRoot)
{
	Play();
	AStaticMeshActor* Vase = Labelled(TEXT("Vase"), FVector(0, 300, 0));
	// A static component cannot simulate, so the command has to make it movable before it turns
	// physics on.
	Vase->GetStaticMeshComponent()->SetMobility(EComponentMobility::Static);
	FRecipesLogCapture Log;
	Type(TEXT("Tesku.Recipes.Release Vase 90"));
	UStaticMeshComponent* Body = Vase->GetStaticMeshComponent();
	EXPECT_TRUE(Body->IsSimulatingPhysics());
	EXPECT_TRUE(Body->IsMovable());
	// The vector's length is about 1.571 rad/s, which is the 90 typed as degrees per second,
	// turned about a tilted axis.
	EXPECT_TRUE(Body->GetPhysicsAngularVelocityInRadians().Equals(FVector(1.304, 0.761, 0.435), 2e-3))
		<< TCHAR_TO_UTF8(*Body->GetPhysicsAngularVelocityInRadians().ToString());
	EXPECT_EQ(Log.Of(ELogVerbosity::Display), TArray<FString>({TEXT("Tesku.Recipes.Release: Vase")}));

	// A plain actor has no primitive root to drop. It takes the same warning as a command with no
	// name, where the quotes are simply empty.
	World->SpawnActor<AActor>()->SetActorLabel(TEXT("Empty"));
	Type(TEXT("Tesku.Recipes.Release Empty"));
	Type(TEXT("Tesku.Recipes.Release"));
	EXPECT_EQ(Log.Of(ELogVerbosity::Warning), TArray<FString>({TEXT("Tesku.Recipes.Release: no play world or actor 'Empty' with a primitive root."),
												  TEXT("Tesku.Recipes.Release: no play world or actor '' with a primitive root.")}));
}

TEST_F(FRecipeCommandsTest, LookMoveAndFlyReadTheirNumbersLikeTheCLibrary)
{
	Play();
	FRecipesLogCapture Log;
	const FRotator Before = Player->GetControlRotation();
	// Two numbers are too few for both commands, but they differ in how they say so: Look does
	// nothing and gives no warning, so the one warning expected below is MoveTo's.
	Type(TEXT("Tesku.Recipes.Look 100 200"));
	EXPECT_TRUE(Player->GetControlRotation().Equals(Before));
	Type(TEXT("Tesku.Recipes.MoveTo 100 200"));
	EXPECT_EQ(Log.Of(ELogVerbosity::Warning), TArray<FString>({TEXT("Tesku.Recipes.MoveTo: needs a play world with a recipe pawn and x y z.")}));

	// The first three numbers are the place and the next three the point to look at. From above
	// the origin that is straight down, where no heading is defined and the yaw must come out as
	// 0.
	Type(TEXT("Tesku.Recipes.MoveTo 0 0 500 0 0 0"));
	EXPECT_TRUE(Pawn->GetActorLocation().Equals(FVector(0, 0, 500)));
	EXPECT_NEAR(Player->GetControlRotation().Pitch, -90.0, 1e-3);
	EXPECT_NEAR(Player->GetControlRotation().Yaw, 0.0, 1e-3);

	Type(TEXT("Tesku.Recipes.MoveTo -500 0 0 1 2"));
	// Text without leading digits reads as 0, so this looks at the origin and is not rejected.
	Type(TEXT("Tesku.Recipes.Look north 0 0"));
	EXPECT_TRUE(Player->GetControlRotation().Vector().Equals((FVector::ZeroVector - Pawn->GetPawnViewLocation()).GetSafeNormal(), 1e-4));
	// The eye is 64 cm above the pawn's location, so a point at z 64 straight ahead gives a level
	// view.
	Type(TEXT("Tesku.Recipes.Look 12abc 0 64"));
	EXPECT_TRUE(Player->GetControlRotation().Vector().Equals(FVector(1, 0, 0), 1e-4)) << "12abc reads as 12";

	UCharacterMovementComponent* Movement = Pawn->GetCharacterMovement();
	// Nothing but the exact text "0" means walking: no argument, "yes" and even "0.0" all fly. The
	// repeated "Fly 0" rows put the pawn back to walking, so each later flying row has a change to
	// show.
	const struct
	{
		const TCHAR* Line;
		EMovementMode Mode;
	} Modes[] = {{TEXT("Tesku.Recipes.Fly"), MOVE_Flying}, {TEXT("Tesku.Recipes.Fly 0"), MOVE_Walking}, {TEXT("Tesku.Recipes.Fly 1"), MOVE_Flying},
		{TEXT("Tesku.Recipes.Fly 0"), MOVE_Walking}, {TEXT("Tesku.Recipes.Fly yes"), MOVE_Flying}, {TEXT("Tesku.Recipes.Fly 0"), MOVE_Walking},
		{TEXT("Tesku.Recipes.Fly 0.0"), MOVE_Flying}};
	for (const auto& Case : Modes)
	{
		// Given some speed before every line, so the check for zero proves that the command
		// stopped the pawn.
		Movement->Velocity = FVector(10, 0, 0);
		Type(Case.Line);
		EXPECT_EQ((int32)Movement->MovementMode, (int32)Case.Mode) << TCHAR_TO_UTF8(Case.Line);
		EXPECT_TRUE(Movement->Velocity.IsZero());
	}
}

TEST_F(FRecipeCommandsTest, ThrowStepAndReportSayWhatTheyDid)
{
	Play();
	FRecipesLogCapture Log;
	Type(TEXT("Tesku.Recipes.Throw Nobody"));
	EXPECT_EQ(Log.Of(ELogVerbosity::Display), TArray<FString>({TEXT("Tesku.Recipes.Throw: nothing to throw")}));
	Pawn->Throwables.Add(Box);
	// Turned away from the default view, so that a throw which re-aimed at something would show in
	// the yaw.
	Player->SetControlRotation(FRotator(0, 90, 0));
	Type(TEXT("Tesku.Recipes.Throw Nobody"));
	// The rest of the name is generated at spawn, so the start alone is compared.
	EXPECT_TRUE(Log.Of(ELogVerbosity::Display).Last().StartsWith(TEXT("Tesku.Recipes.Throw: StaticMeshActor")));
	EXPECT_NEAR(Player->GetControlRotation().Yaw, 90.0, 1e-3) << "an unknown name throws along the view";

	// Report: buoyancy, pieces and breakables, each in the actor's order.
	for (TActorIterator<AStaticMeshActor> It(World); It; ++It)
	{
		if (It->FindComponentByClass<UTeskuBuoyancyComponent>()) { It->Destroy(); }
	}
	Log.Lines.Reset();
	AStaticMeshActor* Both = Labelled(TEXT("Crate"), FVector(0, 500, 0));
	AddComponent<UTeskuBuoyancyComponent>(Both);
	AddComponent<UTeskuBreakableComponent>(Both)->BreakSpeedOverride = 600.0f;
	UGeometryCollection* Shards = RecipesTestSupport::NewAsset<UGeometryCollection>(TEXT("/Game/Fracture"), TEXT("GC_Crate"));
	// Five elements in the transform group are what the report counts as transforms=5.
	Shards->GetGeometryCollection()->AddElements(5, FTransformCollection::TransformGroup);
	AGeometryCollectionActor* Pieces = World->SpawnActor<AGeometryCollectionActor>(FVector(0, 0, 200), FRotator::ZeroRotator);
	Pieces->GetGeometryCollectionComponent()->SetRestCollection(Shards);
	// Moved by 30 and 40 cm from where it was spawned, a distance of 50 cm, which the report gives
	// as root_moved.
	Pieces->SetActorLocation(FVector(0, 30, 240));
	Type(TEXT("Tesku.Recipes.Report"));
	const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_EQ(Lines[0], TEXT("Buoyancy Crate: submerged=0.00 mass=0.00 kg density=0 kg/m3 z=0.0 splashes=0"));
	EXPECT_EQ(Lines[1], TEXT("Breakable Crate: broken=0 break_speed=600"));
	EXPECT_EQ(Lines[2], FString::Printf(TEXT("Pieces %s: transforms=5 root_broken=0 dynamic=1 root_moved=50.0 cm bounds=V(Y=30.00, Z=240.00)"), *Pieces->GetName()));

	// Step: one footstep where the pawn stands, with the floor's class and row.
	Log.Lines.Reset();
	// Floor, row and footstep profile must all be in place before the command, since its one line
	// names the class, the row and the sound together.
	PlaceFloor(World, TEXT("SM_Deck"), {Material(TEXT("wood"))});
	FTeskuImpactEffect Wood = Row(TEXT("Wood"), {TEXT("wood")});
	Wood.FootstepSound = FSoftObjectPath(NewSound(TEXT("SW_Creak")));
	Pawn->Footsteps->Profile = NewProfile(TEXT("DA_Deck"), {Wood});
	Pawn->SetActorLocation(FVector(-500, 0, 90));
	Type(TEXT("Tesku.Recipes.Step"));
	EXPECT_EQ(Log.Of(ELogVerbosity::Display), TArray<FString>({TEXT("Step at V(X=-500.00, Z=90.00): class=wood row=Wood matched_by=material_class sound=SW_Creak")}));
}

TEST_F(FRecipeCommandsTest, OutsidePlayEveryCommandDoesNothing)
{
	// Only the editor's world is open, and it holds a pawn and a vase: nothing acts on them.
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* Editing = GEditor->GetEditorWorldContext().World();
	ATeskuRecipePawn* Idle = Editing->SpawnActor<ATeskuRecipePawn>(FVector(0, 0, 0), FRotator::ZeroRotator);
	AStaticMeshActor* Vase = Place(Editing, NewBoxMesh(TEXT("SM_Vase")), FVector(300, 0, 0), true);
	Vase->SetActorLabel(TEXT("Vase"));
	FRecipesLogCapture Log;
	for (const TCHAR* Line : {TEXT("Tesku.Recipes.FireAt Vase"), TEXT("Tesku.Recipes.Throw"), TEXT("Tesku.Recipes.Release Vase"), TEXT("Tesku.Recipes.MoveTo 1 2 3"),
			 TEXT("Tesku.Recipes.Look 1 2 3"), TEXT("Tesku.Recipes.Fly"), TEXT("Tesku.Recipes.Step"), TEXT("Tesku.Recipes.Report")})
	{
		// True means the engine knew the command and handled it. A misspelt command would also do
		// nothing, and this tells the two apart.
		EXPECT_TRUE(GEngine->Exec(nullptr, Line, *GLog)) << TCHAR_TO_UTF8(Line);
	}
	// Four of the eight commands say why they did nothing; Look, Fly, Step and Report give no
	// warning.
	EXPECT_EQ(Log.Of(ELogVerbosity::Warning), TArray<FString>({TEXT("Tesku.Recipes.FireAt: no play world, recipe pawn or actor 'Vase'."),
												  TEXT("Tesku.Recipes.Throw: no play world or recipe pawn."),
												  TEXT("Tesku.Recipes.Release: no play world or actor 'Vase' with a primitive root."),
												  TEXT("Tesku.Recipes.MoveTo: needs a play world with a recipe pawn and x y z.")}));
	EXPECT_TRUE(Log.Of(ELogVerbosity::Display).IsEmpty());
	EXPECT_TRUE(Idle->GetActorLocation().IsZero());
	EXPECT_FALSE(Vase->GetStaticMeshComponent()->IsSimulatingPhysics());
}
