// The collision sound component on injected hit reports: its curves, which hits sound and with
// what physics, and the slide and roll loops with their events, voices and AI noise.
#include "Components/AudioComponent.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/AINoiseTesting.h"
#include "Testing/AudioTesting.h"
#include "Testing/PhysicsTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipesSettings.h"

// Drives the collision sound component by injecting hit reports instead of waiting for real
// contact. The fixture builds one shared profile, crate mesh and floor, and a listener on the
// impact subsystem copies each broadcast event into Events, which the tests read next to the
// component's own state. The loop tests set a body's velocity, call Hit and then Step, and look at
// the contact only after that tick. Hits and contacts arrive through the same listener, so the
// tests filter by kind before they count.
class FCollisionSoundTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		UE::Testing::ResetBodyJournals();
		World = NewGameWorld();
		FTeskuImpactEffect Default = Row(TEXT("Stone"), {});
		Default.Sound = FSoftObjectPath(NewSound(TEXT("SW_Knock")));
		Default.SlideSound = FSoftObjectPath(NewSound(TEXT("SW_Slide"), 2.0f, true));
		Default.RollSound = FSoftObjectPath(NewSound(TEXT("SW_Roll"), 2.0f, true));
		Profile = NewProfile(TEXT("DA_Contacts"), {}, Default);
		Box = NewBoxMesh(TEXT("SM_Crate"));
		// The crate is a cube 100 cm wide, so a floor centred at -100 has its top at -50, the
		// height at which Hit reports the contact for a body at the origin.
		Floor = Place(World, NewBoxMesh(TEXT("SM_Floor")), FVector(0, 0, -100));
		UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([this](const FTeskuImpactEvent& Event) { Events.Add(Event); });
	}

	/** A simulating body of the mass given with a collision sound component. */
	UTeskuCollisionSoundComponent* Sounding(float MassKg, const FVector& Location = FVector::ZeroVector)
	{
		AStaticMeshActor* Actor = Place(World, Box, Location, true);
		UStaticMeshComponent* Body = Actor->GetStaticMeshComponent();
		Body->SetSimulatePhysics(true);
		Body->SetMassOverrideInKg(NAME_None, MassKg, true);
		UTeskuCollisionSoundComponent* Component = NewObject<UTeskuCollisionSoundComponent>(Actor);
		Component->Profile = Profile;
		Actor->AddInstanceComponent(Component);
		// Registering comes last because an actor already in play starts the component's own play
		// at this point, and Profile should be set by then.
		Component->RegisterComponent();
		return Component;
	}

	static UPrimitiveComponent* BodyOf(const UActorComponent* Component) { return Cast<UPrimitiveComponent>(Component->GetOwner()->GetRootComponent()); }

	/** A hit report from below at the body's lowest point. */
	void Hit(UTeskuCollisionSoundComponent* Component, float Impulse, UPrimitiveComponent* Other = nullptr)
	{
		UPrimitiveComponent* Body = BodyOf(Component);
		FHitResult Report;
		Report.ImpactPoint = Report.Location = Body->GetComponentLocation() - FVector(0, 0, 50);
		Report.ImpactNormal = Report.Normal = FVector(0, 0, 1);
		UE::Testing::InjectHit(Body, Other ? Other : Floor->GetStaticMeshComponent(), FVector(0, 0, Impulse), Report);
	}

	void Step(float Seconds = 1.0f / 60.0f) { World->Tick(LEVELTICK_All, Seconds); }

	TArray<FTeskuImpactEvent> ContactEvents() const
	{
		return Events.FilterByPredicate([](const FTeskuImpactEvent& Event) { return Event.Kind == ETeskuImpactEventKind::Contact; });
	}

	UWorld* World = nullptr;
	UTeskuImpactProfile* Profile = nullptr;
	UStaticMesh* Box = nullptr;
	AStaticMeshActor* Floor = nullptr;
	TArray<FTeskuImpactEvent> Events;
};

TEST_F(FCollisionSoundTest, TheCurvesGiveTheirTabledValues)
{
	// With a minimum of 2 cm/s and a ratio of 0.25, 100 along the surface with 5 of slip gives 5 /
	// 100 = 0.05, a roll at the travelling speed of 100. With 60 of slip the ratio is 0.6, a slide
	// at the slip speed of 60. A body spinning on the spot travels 0 but slips 50, which is still
	// a slide.
	const struct
	{
		float Tangential, Slip;
		ETeskuContactKind Kind;
		float Speed;
	} Contacts[] = {
		{1, 1, ETeskuContactKind::None, 0},
		{100, 100, ETeskuContactKind::Slide, 100},
		{100, 5, ETeskuContactKind::Roll, 100},
		{100, 60, ETeskuContactKind::Slide, 60},
		{0, 50, ETeskuContactKind::Slide, 50},
		{3, 3, ETeskuContactKind::Slide, 3},
	};
	for (const auto& Case : Contacts)
	{
		float Speed = -1.0f;
		EXPECT_EQ(UTeskuCollisionSoundComponent::ClassifyContact(Case.Tangential, Case.Slip, 2.0f, 0.25f, Speed), Case.Kind) << Case.Tangential << "/" << Case.Slip;
		EXPECT_FLOAT_EQ(Speed, Case.Speed);
	}

	// The expected values fit the square root of 10 / 50 times 50 / 300: 0.447 x 0.167 = 0.0745.
	// So four times the first argument doubles the gain, as does twice the speed, and the result
	// is capped at 1.
	const float Gain = UTeskuCollisionSoundComponent::ContactGain(10, 50, 50, 300);
	EXPECT_NEAR(Gain, 0.0745f, 1e-4f);
	EXPECT_NEAR(UTeskuCollisionSoundComponent::ContactGain(40, 50, 50, 300), 2.0f * Gain, 1e-5f);
	EXPECT_NEAR(UTeskuCollisionSoundComponent::ContactGain(10, 100, 50, 300), 2.0f * Gain, 1e-5f);
	EXPECT_FLOAT_EQ(UTeskuCollisionSoundComponent::ContactGain(5000, 3000, 50, 300), 1.0f);
	EXPECT_FLOAT_EQ(UTeskuCollisionSoundComponent::ContactGain(0, 100, 50, 300), 0.0f);

	// Between 2 and 400 cm/s the cutoff climbs from 400 to 14000 Hz evenly on logarithmic scales:
	// at 10, ln 5 / ln 200 = 0.304 and 400 x 35^0.304 = 1178. Outside that range the end values
	// hold.
	const struct
	{
		float Speed, Hz, Tolerance;
	} Filters[] = {{0, 400, 0.5f}, {2, 400, 0.5f}, {10, 1178, 1.0f}, {200, 8793, 2.0f}, {400, 14000, 2.0f}, {5000, 14000, 2.0f}};
	for (const auto& Case : Filters) { EXPECT_NEAR(UTeskuCollisionSoundComponent::ContactLowPassHz(Case.Speed), Case.Hz, Case.Tolerance) << Case.Speed; }

	// The values fit impulse over mass as a speed, mapped from 40..600 cm/s to 0.15..1 and scaled
	// by 0.7 + 0.15 x log10(mass). For 60 on 1 kg: 0.15 + 0.85 x 20 / 560 = 0.18, times 0.7 =
	// 0.126. For 300 on 10 kg the speed is only 30, under the threshold, so the result is 0.
	const struct
	{
		float Impulse, Mass, Intensity;
	} Intensities[] = {{30, 1, 0}, {40, 1, 0.105f}, {60, 1, 0.126f}, {600, 1, 0.7f}, {6000, 10, 0.85f}, {60, 0.1f, 0.55f}, {300, 10, 0}};
	for (const auto& Case : Intensities)
	{
		EXPECT_NEAR(UTeskuCollisionSoundComponent::ComputeIntensity(Case.Impulse, Case.Mass, 40, 600), Case.Intensity, 1e-3f) << Case.Impulse << "/" << Case.Mass;
	}
}

// When both bodies simulate, the speed comes from their reduced mass: 1 x 3 / (1 + 3) = 0.75 kg,
// and 300 / 0.75 = 400 cm/s. The light body's mass alone would give 300.
TEST_F(FCollisionSoundTest, HitsSoundWithTheReducedMassOfTwoMovingBodies)
{
	UTeskuCollisionSoundComponent* Light = Sounding(1.0f);
	UTeskuCollisionSoundComponent* Heavy = Sounding(3.0f, FVector(0, 0, 100));
	Hit(Light, 300.0f, BodyOf(Heavy));
	EXPECT_EQ(Light->SoundsPlayed, 1);
	const TArray<FTeskuImpactEvent> Collisions = Events.FilterByPredicate([](const FTeskuImpactEvent& Event) { return Event.Kind == ETeskuImpactEventKind::Collision; });
	ASSERT_EQ(Collisions.Num(), 1);
	EXPECT_NEAR(Collisions[0].SpeedCmS, 400.0f, 1e-3f);
	EXPECT_NEAR(Collisions[0].MassKg, 0.75f, 1e-5f);
	EXPECT_EQ(Collisions[0].Source, Light->GetOwner());

	// Hit notifications are on once the component began play; another body without it hears nothing.
	EXPECT_TRUE(BodyOf(Light)->BodyInstance.bNotifyRigidBodyCollision);
	AStaticMeshActor* Mute = Place(World, Box, FVector(500, 0, 0), true);
	EXPECT_FALSE(UE::Testing::InjectHit(Mute->GetStaticMeshComponent(), nullptr, FVector(0, 0, 300), FHitResult()));
}

TEST_F(FCollisionSoundTest, TheThresholdIsInclusiveAndTheIntervalOnlyFollowsSoundsThatPlayed)
{
	GetMutableDefault<UTeskuRecipesSettings>()->RetriggerWindow = 0.0f;
	UTeskuCollisionSoundComponent* Body = Sounding(1.0f);
	Body->bContactSounds = false;
	Hit(Body, 39.9f);
	EXPECT_EQ(Body->SoundsPlayed, 0);
	Hit(Body, 40.0f);
	EXPECT_EQ(Body->SoundsPlayed, 1);
	Step(0.03f);
	Hit(Body, 300.0f);
	EXPECT_EQ(Body->SoundsPlayed, 1) << "within MinInterval";
	Step(0.02f);
	Hit(Body, 300.0f);
	EXPECT_EQ(Body->SoundsPlayed, 2);

	// A row without a sound plays nothing, counts nothing and starts no interval.
	Step(0.1f);
	FTeskuImpactEffect Silent = Row(TEXT("Silent"), {});
	Body->Profile = NewProfile(TEXT("DA_Silent"), {}, Silent);
	Hit(Body, 300.0f);
	EXPECT_EQ(Body->SoundsPlayed, 2);
	Body->Profile = Profile;
	// This is 0.01 s after the silent hit, less than the 0.03 s that was blocked above, so the
	// sound below shows that the silent hit started no interval.
	Step(0.01f);
	Hit(Body, 300.0f);
	EXPECT_EQ(Body->SoundsPlayed, 3);
	EXPECT_FALSE(Body->IsComponentTickEnabled()) << "contact sounds off: the loop never runs";
}

TEST_F(FCollisionSoundTest, ASlideTurnsIntoARollAndEndsWithOneEventPerChange)
{
	UTeskuCollisionSoundComponent* Ball = Sounding(1.0f);
	UPrimitiveComponent* Body = BodyOf(Ball);
	Body->SetPhysicsLinearVelocity(FVector(100, 0, 0));
	for (int32 Frame = 0; Frame < 6; ++Frame)
	{
		Hit(Ball, 100.0f);
		Step();
	}
	EXPECT_EQ(Ball->CurrentContact, ETeskuContactKind::Slide);
	EXPECT_FLOAT_EQ(Ball->CurrentContactSpeed, 100.0f);
	ASSERT_NE(Ball->Voice, nullptr);
	TWeakObjectPtr<UAudioComponent> SlideVoice = Ball->Voice;
	EXPECT_EQ(SlideVoice->Sound->GetName(), TEXT("SW_Slide"));
	EXPECT_GT(Ball->CurrentContactGain, 0.0f);
	EXPECT_LE(Ball->CurrentContactGain, Ball->ContactVolume);

	// Spinning so the bottom point stands still: a roll at the body's speed.
	Body->SetPhysicsAngularVelocityInRadians(FVector(0, 2, 0));
	// At 50 cm below the centre, 2 rad/s about Y moves the point by -100 cm/s along X, which
	// cancels the 100 of travel. The slip is 0, so the ratio falls under the limit for a roll.
	Hit(Ball, 100.0f);
	Step();
	ASSERT_TRUE(SlideVoice.IsValid()) << "the slide voice fades out rather than stopping";
	EXPECT_TRUE(SlideVoice->IsPlaying());
	EXPECT_NE(Ball->Voice, SlideVoice.Get());
	for (int32 Frame = 0; Frame < 3; ++Frame)
	{
		Hit(Ball, 100.0f);
		Step();
	}
	// Four ticks after the change, 4 / 60 = 0.067 s, the 0.08 s fade is still running, so the old
	// voice exists at a reduced volume.
	ASSERT_TRUE(SlideVoice.IsValid());
	EXPECT_LT(SlideVoice->GetFadeVolume(), 1.0f);
	EXPECT_EQ(Ball->CurrentContact, ETeskuContactKind::Roll);
	ASSERT_NE(Ball->Voice, nullptr);
	EXPECT_EQ(Ball->Voice->Sound->GetName(), TEXT("SW_Roll"));
	EXPECT_NEAR(Ball->Voice->PitchMultiplier, 0.8f + 0.4f * (100.0f / 300.0f), 1e-4f);
	EXPECT_TRUE(Ball->Voice->bEnableLowPassFilter);
	EXPECT_NEAR(Ball->Voice->LowPassFilterFrequency, UTeskuCollisionSoundComponent::ContactLowPassHz(100.0f), 1e-2f);
	Advance(World, 0.1);
	EXPECT_FALSE(SlideVoice.IsValid() && SlideVoice->IsPlaying()) << "gone after its 0.08 s fade";

	// No more reports: the contact ends once the hold time passed.
	Advance(World, 0.1);
	EXPECT_EQ(Ball->CurrentContact, ETeskuContactKind::None);
	EXPECT_FALSE(Ball->IsComponentTickEnabled());
	const TArray<FTeskuImpactEvent> Contacts = ContactEvents();
	// Ten ticks with reports give one event per change, not one per tick. The end of the contact
	// is an event too, but ContactsStarted leaves it out and stays at 2.
	ASSERT_EQ(Contacts.Num(), 3);
	EXPECT_EQ(Contacts[0].Contact, ETeskuContactKind::Slide);
	EXPECT_EQ(Contacts[1].Contact, ETeskuContactKind::Roll);
	EXPECT_EQ(Contacts[2].Contact, ETeskuContactKind::None);
	EXPECT_EQ(Contacts[0].MatchedBy, TEXT("default"));
	EXPECT_TRUE(Contacts[0].bPlayedBuiltInSound);
	EXPECT_NEAR(Contacts[1].Mix.Pitch, 0.8f + 0.4f * (100.0f / 300.0f), 1e-4f);
	EXPECT_FALSE(Contacts[2].Mix.bAudible);
	EXPECT_EQ(Ball->ContactsStarted, 2);
}

TEST_F(FCollisionSoundTest, ASteadySlideTellsAIAtMostEveryHalfSecond)
{
	UTeskuCollisionSoundComponent* Crate = Sounding(1.0f);
	BodyOf(Crate)->SetPhysicsLinearVelocity(FVector(0, 150, 0));
	FAINoiseTesting::Reset();
	// Reports too soft to be hits: only the slide is heard.
	for (int32 Frame = 0; Frame < 60; ++Frame)
	{
		Hit(Crate, 30.0f);
		Step();
	}
	EXPECT_EQ(Crate->SoundsPlayed, 0);
	// Sixty ticks make one second, with room for a noise as the slide begins and another half a
	// second on.
	EXPECT_EQ(FAINoiseTesting::GetNoises().Num(), 2);
	for (const FAINoiseTesting::FNoise& Noise : FAINoiseTesting::GetNoises()) { EXPECT_EQ(Noise.Instigator.Get(), Crate->GetOwner()); }
}

TEST_F(FCollisionSoundTest, DestroyingMidSlideEndsTheContactButALevelChangeDoesNot)
{
	// The order matters: the level change ends play for the whole world, so it has to be the last
	// case.
	for (const bool bDestroy : {true, false})
	{
		Events.Reset();
		UTeskuCollisionSoundComponent* Crate = Sounding(1.0f);
		BodyOf(Crate)->SetPhysicsLinearVelocity(FVector(100, 0, 0));
		Hit(Crate, 100.0f);
		Step();
		ASSERT_NE(Crate->Voice, nullptr);
		TWeakObjectPtr<UAudioComponent> Voice = Crate->Voice;
		if (bDestroy) { Crate->GetOwner()->Destroy(); }
		else { World->EndPlay(EEndPlayReason::LevelTransition); }
		EXPECT_FALSE(Voice.IsValid() && Voice->IsPlaying()) << "stopped at once";
		const TArray<FTeskuImpactEvent> Contacts = ContactEvents();
		// The destroyed body broadcasts the slide and its end, 2 events; on the level change the
		// slide stays the only one.
		ASSERT_EQ(Contacts.Num(), bDestroy ? 2 : 1);
		if (bDestroy) { EXPECT_EQ(Contacts[1].Contact, ETeskuContactKind::None); }
	}
}

TEST_F(FCollisionSoundTest, WithoutAnyProfileContactsPlayNoLoopAndSaySo)
{
	// Both places a profile can come from have to be empty, the project default here and the
	// component's own below.
	GetMutableDefault<UTeskuRecipesSettings>()->DefaultImpactProfile.Reset();
	UTeskuCollisionSoundComponent* Crate = Sounding(1.0f);
	Crate->Profile = nullptr;
	BodyOf(Crate)->SetPhysicsLinearVelocity(FVector(100, 0, 0));
	Hit(Crate, 100.0f);
	Step();
	EXPECT_EQ(Crate->CurrentContact, ETeskuContactKind::Slide);
	EXPECT_EQ(Crate->Voice, nullptr);
	const TArray<FTeskuImpactEvent> Contacts = ContactEvents();
	ASSERT_EQ(Contacts.Num(), 1);
	EXPECT_EQ(Contacts[0].MatchedBy, TEXT("no_profile"));
	EXPECT_FALSE(Contacts[0].bPlayedBuiltInSound);
}
