// Footsteps: strides counted from ground travel, the volume by walking speed, and what does not
// count (the air, a lift, a stride of 0).
#include "GameFramework/Character.h"
#include "GameFramework/CharacterMovementComponent.h"
#include "Support/RecipesTestSupport.h"
#include "TeskuFootstepComponent.h"
#include "TeskuImpactSubsystem.h"

// Moves a character over a tiled floor by hand and watches when the footstep component steps and
// how loudly. Walk places the actor and ticks the world once, so the component sees the travel as
// one jump per call, while the loudness test calls PlayFootstep directly and needs no tick. The
// listener keeps only each event's strength, from which the volume is read.
class FFootstepTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		World = NewGameWorld();
		FTeskuImpactEffect Default = Row(TEXT("Floor"), {});
		Default.FootstepSound = FSoftObjectPath(NewSound(TEXT("SW_Step")));
		Profile = NewProfile(TEXT("DA_Steps"), {}, Default);
		PlaceFloor(World, TEXT("SM_Tiles"), {Material(TEXT("ceramic"))});
		Walker = World->SpawnActor<ACharacter>(FVector(0, 0, 90), FRotator::ZeroRotator);
		Feet = AddComponent<UTeskuFootstepComponent>(Walker);
		Feet->Profile = Profile;
		UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([this](const FTeskuImpactEvent& Event) { Strengths.Add(Event.Strength); });
	}

	void Walk(double X, double Z = 90)
	{
		Walker->SetActorLocation(FVector(X, 0, Z));
		World->Tick(LEVELTICK_All, 1.0f / 60.0f);
	}

	UWorld* World = nullptr;
	UTeskuImpactProfile* Profile = nullptr;
	ACharacter* Walker = nullptr;
	UTeskuFootstepComponent* Feet = nullptr;
	TArray<float> Strengths;
};

TEST_F(FFootstepTest, AStrideCountsGroundTravelAndStartsAfreshAfterAStep)
{
	Walk(100);
	EXPECT_EQ(Feet->Steps, 0);
	Walk(150);
	EXPECT_EQ(Feet->Steps, 1) << "100 + 50 cm passes the 140 cm stride";
	EXPECT_EQ(Feet->LastStep.Material.MaterialClass, TEXT("ceramic"));
	// From the step at 150, 289 is 139 cm, one short of the stride. With the 10 cm carried it
	// would be 149 and a step; at 290 the 140 cm are met exactly, which is enough.
	Walk(289);
	EXPECT_EQ(Feet->Steps, 1) << "the 10 cm past the stride are not carried";
	Walk(290);
	EXPECT_EQ(Feet->Steps, 2);
}

TEST_F(FFootstepTest, LoudnessFollowsTheWalkingSpeedBetweenAThirdAndFull)
{
	// The volume is the speed over 450, held between 0.3 and 1: 225 / 450 = 0.5, while standing
	// still gives 0.3.
	const struct
	{
		double Speed;
		float Volume;
	} Cases[] = {{450, 1.0f}, {900, 1.0f}, {225, 0.5f}, {0, 0.3f}};
	for (const auto& Case : Cases)
	{
		Strengths.Reset();
		Walker->GetCharacterMovement()->Velocity = FVector(0, Case.Speed, 0);
		const FTeskuImpactResult Result = Feet->PlayFootstep();
		EXPECT_EQ(Result.Row, FName(TEXT("Floor")));
		ASSERT_EQ(Strengths.Num(), 1);
		EXPECT_NEAR(Strengths[0], Case.Volume, 1e-5f) << Case.Speed;
	}
}

TEST_F(FFootstepTest, TheAirALiftAndAZeroStrideStepNowhere)
{
	Walker->GetCharacterMovement()->SetMovementMode(MOVE_Falling);
	Walk(200);
	Walk(400);
	Walker->GetCharacterMovement()->SetMovementMode(MOVE_Walking);
	Walk(400);
	EXPECT_EQ(Feet->Steps, 0) << "airborne travel and landing play nothing";

	// Up and down by 210 cm each makes 420 cm, three strides if height counted.
	Walk(400, 300);
	Walk(400, 90);
	EXPECT_EQ(Feet->Steps, 0) << "vertical travel is no stride";

	Feet->StrideLength = 0.0f;
	// From 400 to 1000 is 600 cm, yet a stride of 0 turns the automatic steps off; a direct
	// PlayFootstep still counts.
	Walk(1000);
	EXPECT_EQ(Feet->Steps, 0);
	Feet->PlayFootstep();
	EXPECT_EQ(Feet->Steps, 1);

	// Nothing underfoot: a default result and no count.
	Walker->SetActorLocation(FVector(0, 0, 1000));
	const FTeskuImpactResult Nothing = Feet->PlayFootstep();
	EXPECT_EQ(Nothing.Row, NAME_None);
	EXPECT_EQ(Feet->Steps, 1);
}
