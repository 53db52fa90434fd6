// The per-world impact state: the retrigger gate, the decal cap, the debris slot and patter,
// flashes, which worlds have the subsystem, seeded draws and what is logged or shown.
#include "Components/DecalComponent.h"
#include "Components/PointLightComponent.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Engine/Engine.h"
#include "Kismet/GameplayStatics.h"
#include "Logging/LogVerbosity.h"
#include "Misc/App.h"
#include "PlayInEditorDataTypes.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/AudioTesting.h"
#include "Testing/LogCapture.h"
#include "Testing/OnScreenMessageTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipesLog.h"
#include "TeskuRecipesSettings.h"
#include "TeskuTestHelpers.h"

using FImpactSubsystemTest = FRecipesTest;

// The gate is first driven alone with hand-written times, so each expectation follows from the
// stamps before it, and then through the subsystem, where the world's clock and the settings
// supply the numbers.
TEST_F(FImpactSubsystemTest, TheGatePassesOncePerWindowAndPrunes)
{
	UWorld* World = NewGameWorld();
	AActor* A = World->SpawnActor<AActor>();
	AActor* B = World->SpawnActor<AActor>();
	FTeskuRetriggerGate Gate;
	EXPECT_TRUE(Gate.TryPass(B, 10.0, 0.04));
	EXPECT_FALSE(Gate.TryPass(B, 10.02, 0.04));
	EXPECT_TRUE(Gate.TryPass(A, 10.02, 0.04));
	// B last passed at 10.0, so 0.05 s have gone by. Had the refused try at 10.02 restamped the
	// entry, only 0.03 s would count and this would fail.
	EXPECT_TRUE(Gate.TryPass(B, 10.05, 0.04)) << "the swallowed try did not extend the window";
	// A null actor has no entry to be held back by: two tries at the same instant both pass, and
	// the count of 2 below is A and B alone.
	EXPECT_TRUE(Gate.TryPass(nullptr, 10.05, 0.04));
	EXPECT_TRUE(Gate.TryPass(nullptr, 10.05, 0.04));
	// A passed at 10.02 and 10.06 - 10.02 is the whole window, so the boundary belongs to the
	// passing side.
	EXPECT_TRUE(Gate.TryPass(A, 10.06, 0.04)) << "exactly the window later";
	EXPECT_EQ(Gate.Num(), 2);
	// A was stamped at 10.06 and is exactly 2.0 s old here, while B, stamped at 10.05, is 2.01 s
	// old and goes.
	Gate.Prune(12.06, 2.0);
	EXPECT_EQ(Gate.Num(), 1) << "an entry exactly 2 s old stays";
	Gate.Prune(20.0, 2.0);
	EXPECT_EQ(Gate.Num(), 0);
	// With no window the second try at the same time passes too, and the table must stay empty, or
	// ungated actors would pile up in it.
	EXPECT_TRUE(Gate.TryPass(A, 20.0, 0.0));
	EXPECT_TRUE(Gate.TryPass(A, 20.0, 0.0));
	EXPECT_EQ(Gate.Num(), 0) << "a window of 0 records nothing";

	// Through the subsystem: the settings' window, and stale actors pruned after 5 s.
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	// No time passes between the two calls, so the second falls inside any window above zero.
	EXPECT_TRUE(Subsystem->AllowSound(A));
	EXPECT_FALSE(Subsystem->AllowSound(A));
	A->Destroy();
	// 6 s is past the 5 s limit, so the one entry left at the end is the one B's own call made;
	// A's must not outlive its actor.
	Advance(World, 6.0);
	EXPECT_TRUE(Subsystem->AllowSound(B));
	EXPECT_EQ(Subsystem->Gate.Num(), 1);
}

// The cap is an argument of each AddDecal call, so the same list is driven here first with a cap
// of 2 and later with none.
TEST_F(FImpactSubsystemTest, DecalsBeyondTheCapGoOldestFirst)
{
	UWorld* World = NewGameWorld();
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	UMaterialInterface* Hole = NewMaterial(TEXT("MI_Hole"));
	// No life span is passed, so these decals do not expire by themselves and any that disappear
	// were removed by the cap or by the test.
	auto NewDecal = [World, Hole]() { return UGameplayStatics::SpawnDecalAtLocation(World, Hole, FVector(4, 3, 3), FVector::ZeroVector); };
	UDecalComponent* First = NewDecal();
	UDecalComponent* Second = NewDecal();
	UDecalComponent* Third = NewDecal();
	Subsystem->AddDecal(First, 2);
	Subsystem->AddDecal(Second, 2);
	// Third would make three against a cap of 2, so First, the oldest, is destroyed in the world
	// and not merely dropped from the list.
	Subsystem->AddDecal(Third, 2);
	EXPECT_FALSE(IsValid(First));
	EXPECT_TRUE(IsValid(Second) && IsValid(Third));
	EXPECT_EQ(Subsystem->NumDecals(), 2);

	// A decal destroyed elsewhere counts until the next AddDecal; null only drops the stale.
	Second->DestroyComponent();
	EXPECT_EQ(Subsystem->NumDecals(), 2);
	// Second's dead entry is dropped and nothing is added, which takes the count from 2 to 1 and
	// leaves Third.
	Subsystem->AddDecal(nullptr, 2);
	EXPECT_EQ(Subsystem->NumDecals(), 1);

	// Third plus five new decals makes 6. A cap of 0 read literally would have emptied the list
	// instead.
	for (int32 Index = 0; Index < 5; ++Index) { Subsystem->AddDecal(NewDecal(), 0); }
	EXPECT_EQ(Subsystem->NumDecals(), 6) << "0 is no cap";
	EXPECT_TRUE(IsValid(Third));
}

TEST_F(FImpactSubsystemTest, OneDebrisPatterPerIntervalAfterABreak)
{
	UWorld* World = NewGameWorld();
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	// Starts the clock well past zero, so the first take cannot be refused for lying within 0.25 s
	// of the world's start.
	Advance(World, 10.0);
	EXPECT_TRUE(Subsystem->TakeDebrisSlot(0.25));
	Advance(World, 0.1);
	EXPECT_FALSE(Subsystem->TakeDebrisSlot(0.25));
	// 0.1 + 0.15 s is the full interval since the slot was taken, though just 0.15 s since the
	// refusal, so a refused take must not push the slot back.
	Advance(World, 0.15);
	EXPECT_TRUE(Subsystem->TakeDebrisSlot(0.25));

	FTeskuImpactEffect Glass = Row(TEXT("Glass"), {TEXT("glass")});
	Glass.BreakSound = FSoftObjectPath(NewSound(TEXT("SW_Shatter")));
	Glass.DebrisSound = FSoftObjectPath(NewSound(TEXT("SW_Debris")));
	UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Glass"), {Glass});
	UStaticMesh* Pane = NewBoxMesh(TEXT("SM_Pane"));
	AddRecord(Pane, {Material(TEXT("glass"))});
	AStaticMeshActor* Actor = Place(World, Pane, FVector::ZeroVector);
	// One downward trace supplies the hit for every break below, so the breaks differ in time and
	// in the sounds of the row, not in place.
	const FHitResult Hit = Trace(World, FVector(0, 0, 500), FVector(0, 0, -500));
	// Leaves the slots taken by hand above well behind, so they cannot keep the first break from
	// getting its patter.
	Advance(World, 1.0);
	FAudioTesting::Reset();

	const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayBreak(Actor, Hit, 8, 1.0f, Profile);
	// This loudness comes back as a factor in the patter's volume below.
	EXPECT_NEAR(Result.Mix.Loudness, 0.728f, 1e-3f);
	ASSERT_EQ(FAudioTesting::GetPlayed().Num(), 1);
	EXPECT_EQ(FAudioTesting::GetPlayed()[0].Sound, Glass.BreakSound.Get());
	EXPECT_FALSE(FAudioTesting::GetPlayed()[0].bLowPass);
	// A second break at the same instant plays its own shatter at once, but the debris slot is
	// already taken, so it queues no patter.
	UTeskuImpactLibrary::PlayBreak(Actor, Hit, 8, 1.0f, Profile);
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 2);
	Advance(World, 0.1);
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 2) << "not before 0.12 s";
	// 0.1 + 0.05 = 0.15 s after the breaks, past the 0.12 s delay: two shatters plus one patter
	// make three voices.
	Advance(World, 0.05);
	ASSERT_EQ(FAudioTesting::GetPlayed().Num(), 3) << "one patter for both breaks";
	const FAudioTesting::FPlayed& Patter = FAudioTesting::GetPlayed()[2];
	EXPECT_EQ(Patter.Sound, Glass.DebrisSound.Get());
	// 0.55 of the break's loudness, about 0.40. The pitch is carried over from the first break as
	// well, not drawn anew.
	EXPECT_NEAR(Patter.Volume, 0.55f * 0.728f, 1e-4f);
	EXPECT_NEAR(Patter.Pitch, FAudioTesting::GetPlayed()[0].Pitch, 1e-6f);
	Advance(World, 1.0);
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 3);

	// The sound gone, or the world gone, before the patter: nothing plays and nothing breaks.
	UTeskuImpactLibrary::PlayBreak(Actor, Hit, 8, 1.0f, Profile);
	// The patter is already waiting when its sound becomes garbage, so it has to check the sound
	// when it is due. The count goes from 3 to 4 for the shatter alone.
	Glass.DebrisSound.Get()->MarkAsGarbage();
	Advance(World, 0.2);
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 4);
	// The profile holds its own copy of the row, so the new sound is set there; a change to the
	// local Glass would not reach it.
	Profile->Rows[0].DebrisSound = FSoftObjectPath(NewSound(TEXT("SW_Debris2")));
	Advance(World, 1.0);
	UTeskuImpactLibrary::PlayBreak(Actor, Hit, 8, 1.0f, Profile);
	// Taken off the fixture's list first, so the list does not keep a pointer to the world
	// destroyed on the next line.
	Worlds.Remove(World);
	FWorldTesting::DestroyWorld(World);
	// The fifth voice is the last shatter. Its patter was still pending when the world went, and
	// is dropped with it.
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 5);
}

TEST_F(FImpactSubsystemTest, FlashesAreCappedAndFadeQuadratically)
{
	UWorld* World = NewGameWorld();
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	Subsystem->Flash(FVector::ZeroVector, FLinearColor::White, 0.0f, 0.1f, 100.0f);
	// NaN compares false with everything, so a plain test for "zero or less" would let it through;
	// it has to be refused like the zero above.
	Subsystem->Flash(FVector::ZeroVector, FLinearColor::White, NAN, 0.1f, 100.0f);
	EXPECT_EQ(Subsystem->NumFlashes(), 0);
	EXPECT_FALSE(Subsystem->IsTickable());
	// Ten requests meet the limit of 8, and their zero duration is raised to 0.01 s, which keeps a
	// fade from dividing by zero.
	for (int32 Index = 0; Index < 10; ++Index) { Subsystem->Flash(FVector::ZeroVector, FLinearColor::White, 100.0f, 0.0f, 100.0f); }
	EXPECT_EQ(Subsystem->NumFlashes(), 8);
	EXPECT_FLOAT_EQ(Subsystem->Flashes[0].Duration, 0.01f);
	// One tick of 0.02 s is longer than the 0.01 s each flash lasts, so all eight end in the same
	// tick.
	World->Tick(LEVELTICK_All, 0.02f);
	EXPECT_EQ(Subsystem->NumFlashes(), 0);

	// The world's end takes the live lights with it.
	Subsystem->Flash(FVector::ZeroVector, FLinearColor::White, 100.0f, 1.0f, 100.0f);
	// This flash lasts 1 s and no tick follows, so it is the world's destruction that ends the
	// light, not its fade.
	UPointLightComponent* Light = Subsystem->Flashes[0].Light.Get();
	Worlds.Remove(World);
	FWorldTesting::DestroyWorld(World);
	EXPECT_FALSE(IsValid(Light));
}

TEST_F(FImpactSubsystemTest, GameEditorAndPlayWorldsHaveTheSubsystemPreviewsDoNot)
{
	EXPECT_EQ(UTeskuImpactSubsystem::Get(nullptr), nullptr);
	EXPECT_NE(UTeskuImpactSubsystem::Get(NewGameWorld()), nullptr);
	for (const EWorldType::Type Type : {EWorldType::EditorPreview, EWorldType::GamePreview, EWorldType::Inactive})
	{
		// False leaves the engine uninformed of the world, and DestroyWorld below is told the
		// same, so creation and destruction match.
		UWorld* Preview = UWorld::CreateWorld(Type, false);
		EXPECT_EQ(UTeskuImpactSubsystem::Get(Preview), nullptr) << (int32)Type;
		Preview->DestroyWorld(false);
	}
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* EditorWorld = GEditor->GetEditorWorldContext().World();
	EXPECT_NE(UTeskuImpactSubsystem::Get(EditorWorld), nullptr);
	// A request is merely queued; starting the queued one by hand opens the play world now instead
	// of on a later editor tick.
	GEditor->RequestPlaySession(FRequestPlaySessionParams());
	GEditor->StartQueuedPlaySessionRequest();
	ASSERT_NE(GEditor->PlayWorld, nullptr);
	UTeskuImpactSubsystem* Play = UTeskuImpactSubsystem::Get(GEditor->PlayWorld);
	ASSERT_NE(Play, nullptr);
	// The play world sits beside the editor's world and has an instance of its own, so impact
	// state does not leak between the two.
	EXPECT_NE(Play, UTeskuImpactSubsystem::Get(EditorWorld));
	EXPECT_EQ(Play->GetWorld(), GEditor->PlayWorld);
	// Play belongs to the play world, so its last use must come before the session ends.
	GEditor->EndPlayMap();
}

TEST_F(FImpactSubsystemTest, SeededDrawsRepeatExactly)
{
	UWorld* World = NewGameWorld();
	FTeskuImpactEffect Metal = Row(TEXT("Metal"), {TEXT("metal")});
	Metal.Sound = FSoftObjectPath(NewSound(TEXT("SW_Metal")));
	Metal.Decal = FSoftObjectPath(NewMaterial(TEXT("MI_Hole")));
	// An even chance lets the ricochet flag vary with the draws; at 0 or 1 it would say little
	// about the seed.
	Metal.RicochetChance = 0.5f;
	UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Seeded"), {Metal});
	UStaticMesh* Plate = NewBoxMesh(TEXT("SM_Plate"));
	AddRecord(Plate, {Material(TEXT("metal"))});
	AStaticMeshActor* Actor = Place(World, Plate, FVector::ZeroVector);
	const FHitResult Hit = Trace(World, FVector(0, 0, 500), FVector(0, 0, -500));
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);

	// Reseeds the global FMath stream, then writes down what four shots drew. Any other draw from
	// that stream between the shots would shift the sequence and break the repeat.
	auto Shoot = [&](int32 Seed) {
		FMath::RandInit(Seed);
		TArray<FString> Draws;
		for (int32 Shot = 0; Shot < 4; ++Shot)
		{
			const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile);
			// The shot's own decal is the newest, hence the last in the list. The row must have a
			// decal material, or there would be nothing here to read.
			const UDecalComponent* Decal = Subsystem->Decals.Last().Get();
			Draws.Add(FString::Printf(TEXT("%.6f %.6f %d %.6f %.6f"), Result.Mix.Volume, Result.Mix.Pitch, Result.bRicochet ? 1 : 0, Decal->DecalSize.Y,
				Decal->GetComponentRotation().Roll));
		}
		return FString::Join(Draws, TEXT("; "));
	};
	const FString First = Shoot(7);
	EXPECT_EQ(Utf8(Shoot(7)), Utf8(First));
	// Guards against draws that ignore the seed: constant values would pass the line above and
	// fail here.
	EXPECT_NE(Utf8(Shoot(8)), Utf8(First));

	// A chance of 1 misses only on the one draw of 32767 in 32768; other kinds never glance off.
	Profile->Rows[0].RicochetChance = 1.0f;
	int32 Ricochets = 0;
	// These shots carry on the stream seeded with 8, so the outcome is the same on each run and
	// the rare miss cannot turn up by luck.
	for (int32 Shot = 0; Shot < 20; ++Shot) { Ricochets += UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile).bRicochet ? 1 : 0; }
	EXPECT_EQ(Ricochets, 20);
	// Tried while the chance is still 1, so the kind of impact alone rules the ricochet out.
	EXPECT_FALSE(UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Collision, 1.0f, Profile).bRicochet);
	Profile->Rows[0].RicochetChance = 0.0f;
	EXPECT_FALSE(UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile).bRicochet);
}

TEST_F(FImpactSubsystemTest, StartedVoicesAreLoggedAndPlayedRowsShownWithDebugDrawing)
{
	UWorld* World = NewGameWorld();
	FTeskuImpactEffect Metal = Row(TEXT("Metal"), {TEXT("metal")});
	Metal.Sound = FSoftObjectPath(NewSound(TEXT("SW_Metal")));
	UTeskuImpactProfile* Profile = NewProfile(TEXT("DA_Logged"), {Metal});
	UStaticMesh* Plate = NewBoxMesh(TEXT("SM_Plate"));
	AddRecord(Plate, {Material(TEXT("metal"), TEXT("metal_steel"))});
	AStaticMeshActor* Actor = Place(World, Plate, FVector::ZeroVector);
	const FHitResult Hit = Trace(World, FVector(0, 0, 500), FVector(0, 0, -500));

	// The log verbosity and the app clock are global to the process. Both are saved here and put
	// back right after the one play, before any expectation is checked.
	const ELogVerbosity::Type Before = LogTeskuRecipes.GetVerbosity();
	LogTeskuRecipes.SetVerbosity(ELogVerbosity::Verbose);
	const double AppBefore = FApp::GetCurrentTime();
	// A fixed time gives the logged line a known ending, app=12.5000.
	FApp::SetCurrentTime(12.5);
	FLogCapture Log;
	const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Collision, 0.5f, Profile);
	FApp::SetCurrentTime(AppBefore);
	LogTeskuRecipes.SetVerbosity(Before);
	// Built after the play from its own result, because volume and pitch vary from one play to the
	// next.
	const FString Expected = FString::Printf(TEXT("Sound SW_Metal volume=%.2f pitch=%.2f lowpass=%.0f app=12.5000"), Result.Mix.Volume, Result.Mix.Pitch, Result.Mix.LowPassHz);
	EXPECT_EQ(Log.Count(ELogVerbosity::Verbose, FName(TEXT("LogTeskuRecipes"))), 1);
	EXPECT_TRUE(Log.Contains(Expected)) << Utf8(Expected);

	GEngine->ClearOnScreenDebugMessages();
	UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Collision, 0.5f, Profile);
	EXPECT_TRUE(FOnScreenMessageTesting::GetLines().IsEmpty()) << "only with debug drawing";
	// The flag is set on the settings' class default object, so the plays below pick it up without
	// being handed any settings.
	GetMutableDefault<UTeskuRecipesSettings>()->bDebugDraw = true;
	const FTeskuImpactResult First = UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Collision, 0.5f, Profile);
	UTeskuImpactLibrary::PlayImpact(Actor, Hit, ETeskuImpactKind::Bullet, 0.5f, Profile);
	const TArray<FOnScreenMessageTesting::FLine> Lines = FOnScreenMessageTesting::GetLines();
	ASSERT_EQ(Lines.Num(), 2) << "a new line for each row played";
	// Reads as class (substrate) -> row [what matched], followed by the mix. The numbers come from
	// the first of the two plays, so the second must not overwrite its line.
	EXPECT_EQ(Lines[0].Message, FString::Printf(TEXT("metal (metal_steel) -> Metal [material_class] vol %.2f pitch %.2f lp %.0f"), First.Mix.Volume, First.Mix.Pitch, First.Mix.LowPassHz));
	EXPECT_EQ(Lines[0].Colour, FColor::White);
	EXPECT_FLOAT_EQ(Lines[0].TimeToDisplay, 3.0f);
}
