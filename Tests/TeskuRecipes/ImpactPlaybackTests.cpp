// Playing a row for one impact: the voice, effects, decal, flash, AI noise and event of a bullet,
// and how each kind, switch and missing piece changes what plays.
#include "Components/DecalComponent.h"
#include "Components/PointLightComponent.h"
#include "GameFramework/WorldSettings.h"
#include "NiagaraComponent.h"
#include "NiagaraFunctionLibrary.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/AINoiseTesting.h"
#include "Testing/AudioTesting.h"
#include "Testing/NiagaraTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/WorldTesting.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactSubsystem.h"
#include "TeskuRecipesSettings.h"
#include "TeskuTestHelpers.h"

// Holds a game world, a profile and a steel plate for each test to strike. The profile has one
// Metal row with every built-in part filled in and a default row that alone carries splash assets.
// Tests trace a hit on a placed plate, play it through the library, then read what the audio,
// Niagara and AI noise recorders and the world's impact subsystem collected.
class FImpactPlaybackTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		World = NewGameWorld();
		Metal = Row(TEXT("Metal"), {TEXT("metal")});
		Metal.Sound = FSoftObjectPath(NewSound(TEXT("SW_Metal")));
		Metal.Concurrency = FSoftObjectPath(NewConcurrency(TEXT("SCON_Metal")));
		Metal.Effect = FSoftObjectPath(NewEffect(TEXT("NS_Sparks")));
		Metal.SecondaryEffect = FSoftObjectPath(NewEffect(TEXT("NS_Dust")));
		Metal.Decal = FSoftObjectPath(NewMaterial(TEXT("MI_Hole")));
		// The flash checks depend on this peak: 1000 at the start and 250 half-way.
		Metal.FlashCandela = 1000.0f;
		// With no material classes, and splash assets that Metal lacks, this row shows when a
		// splash is served from the default.
		FTeskuImpactEffect Default = Row(TEXT("Fallback"), {});
		Default.SplashSound = FSoftObjectPath(NewSound(TEXT("SW_Splash")));
		Default.SplashEffect = FSoftObjectPath(NewEffect(TEXT("NS_Splash")));
		// The profile gets its own copy of Metal, so later changes to the Metal member don't reach
		// it; a test that needs another row must write Profile->Rows.
		Profile = NewProfile(TEXT("DA_Range"), {Metal}, Default);
		Settings()->ImpactConcurrency = FSoftObjectPath(NewConcurrency(TEXT("SCON_Project")));

		Plate = NewBoxMesh(TEXT("SM_Plate"));
		// The row lists the class "metal" but not the substrate "metal_steel", so a lookup on this
		// plate ends at material_class.
		AddRecord(Plate, {Material(TEXT("metal"), TEXT("metal_steel"))});
		// Blue is the strongest channel here, which lets a test tell the surface's tint from the
		// row's own dust colour.
		Plate->SetMaterial(0, NewMaterial(TEXT("MI_Blue"), {{FName(TEXT("Color")), FLinearColor(0.2f, 0.4f, 0.8f, 1.0f)}}));
	}

	// The settings live in the class default object, shared beyond one test. Fetch them through
	// this call each time: a pointer kept across RecreateDefaultObject would refer to the replaced
	// object.
	static UTeskuRecipesSettings* Settings() { return GetMutableDefault<UTeskuRecipesSettings>(); }

	// Traces straight down from 5 m above the actor to 5 m below, so a flat box answers with a +Z
	// normal. Another body in that column could be hit first.
	FHitResult HitOn(AActor* Actor)
	{
		return Trace(World, Actor->GetActorLocation() + FVector(0, 0, 500), Actor->GetActorLocation() - FVector(0, 0, 500));
	}

	UWorld* World = nullptr;
	// Kept beside the profile as the source of expected asset pointers and as the base for edited
	// rows.
	FTeskuImpactEffect Metal;
	UTeskuImpactProfile* Profile = nullptr;
	UStaticMesh* Plate = nullptr;
};

// One full-strength bullet is followed from the row match through each output to the end of its
// decal. The later steps depend on the world clock, so an added tick shifts the flash and decal
// checks.
TEST_F(FImpactPlaybackTest, ABulletOnAMovableBodyPlaysEverythingOnceAndTellsEveryone)
{
	// The last argument makes the body movable, which decides further down that the decal attaches
	// to it.
	ARecipesListenerActor* Target = PlaceListener(World, Plate, FVector::ZeroVector, true);
	// 20 m to the side keeps the shooter out of the trace column. It is passed as the context
	// object and comes back as the noise's instigator.
	ARecipesListenerActor* Shooter = PlaceListener(World, NewBoxMesh(TEXT("SM_Gun")), FVector(0, 2000, 0));
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	ASSERT_NE(Subsystem, nullptr);
	// Both lambdas and the later listeners write to one shared list, so the list records the order
	// of the calls as well as their number.
	Subsystem->OnImpactNative.AddLambda([](const FTeskuImpactEvent&) { RecipesHeard().Add(TEXT("first bound")); });
	Subsystem->OnImpactNative.AddLambda([](const FTeskuImpactEvent&) { RecipesHeard().Add(TEXT("last bound")); });
	URecipesBlueprintListener* Blueprint = NewObject<URecipesBlueprintListener>();
	Subsystem->OnImpact.AddDynamic(Blueprint, &URecipesBlueprintListener::Heard);
	const FHitResult Hit = HitOn(Target);

	const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayImpact(Shooter, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile);
	EXPECT_EQ(Result.Row, FName(TEXT("Metal")));
	EXPECT_EQ(Result.MatchedBy, TEXT("material_class"));
	EXPECT_FALSE(Result.bThrottled);

	// One voice with the row's limit, then the project's.
	ASSERT_EQ(FAudioTesting::GetPlayed().Num(), 1);
	const FAudioTesting::FPlayed& Voice = FAudioTesting::GetPlayed()[0];
	// Get() on a soft pointer doesn't load anything; it works here because SetUp created the asset
	// in memory.
	EXPECT_EQ(Voice.Sound, Metal.Sound.Get());
	EXPECT_EQ(Result.Sound, Metal.Sound.Get());
	EXPECT_TRUE(Voice.Location.Equals(Hit.ImpactPoint, 1e-3));
	EXPECT_TRUE(Voice.bAutoDestroy);
	EXPECT_EQ(Voice.Concurrency, TArray<USoundConcurrency*>({Metal.Concurrency.Get(), Settings()->ImpactConcurrency.Get()}));
	// Compared with the returned mix rather than a constant, so the event's own volume is what
	// must reach the voice.
	EXPECT_NEAR(Voice.Volume, Result.Mix.Volume, 1e-6f);

	// The effect and its secondary, tinted by the surface at the dust's brightness.
	const TArray<FNiagaraTesting::FSpawn>& Spawns = FNiagaraTesting::GetSpawns();
	ASSERT_EQ(Spawns.Num(), 2);
	EXPECT_EQ(Spawns[0].System, Metal.Effect.Get());
	EXPECT_EQ(Spawns[1].System, Metal.SecondaryEffect.Get());
	EXPECT_EQ(Result.Effect, Metal.Effect.Get());
	for (const FNiagaraTesting::FSpawn& Spawn : Spawns)
	{
		// Auto destroy with no pooling means each effect component cleans itself up instead of
		// going back to a pool.
		EXPECT_TRUE(Spawn.bAutoDestroy && Spawn.bAutoActivate && Spawn.bPreCullCheck);
		EXPECT_EQ(Spawn.Pooling, ENCPoolMethod::None);
		EXPECT_TRUE(Spawn.Rotation.Quaternion().GetUpVector().Equals(FVector(0, 0, 1), 1e-4)) << "the effect's +Z along the normal";
		FLinearColor Colour;
		// An assertion, because Colour has no value to check if the parameter was never set.
		ASSERT_TRUE(Spawn.Component->GetVariableLinearColor(FName(TEXT("SurfaceColour")), Colour));
		// Hue comes from the surface and luminance from the row: a dark or bright material changes
		// the tint but not how bright the dust looks.
		EXPECT_NEAR(Colour.GetLuminance(), Metal.DustColour.GetLuminance(), 1e-4f);
		EXPECT_EQ(Colour.A, 1.0f);
		EXPECT_GT(Colour.B, Colour.R) << "the blue surface's hue";
	}

	// An AI noise at full loudness, tagged with the class; one event, heard in order.
	ASSERT_EQ(FAINoiseTesting::GetNoises().Num(), 1);
	EXPECT_FLOAT_EQ(FAINoiseTesting::GetNoises()[0].Loudness, 1.0f);
	EXPECT_EQ(FAINoiseTesting::GetNoises()[0].Instigator.Get(), Shooter);
	EXPECT_EQ(FAINoiseTesting::GetNoises()[0].Tag, FName(TEXT("metal")));
	EXPECT_EQ(Subsystem->NumEvents(), 1);
	// Native multicast delegates call their bindings from last to first, hence "last bound" ahead
	// of "first bound". The blueprint event follows, then the struck actor, then the shooter.
	EXPECT_EQ(RecipesHeard(), TArray<FString>({TEXT("last bound"), TEXT("first bound"), TEXT("blueprint"), Target->GetName(), Shooter->GetName()}));

	// A decal on the body, 4 cm deep and as wide as its drawn size.
	ASSERT_EQ(Subsystem->NumDecals(), 1);
	UDecalComponent* Decal = Subsystem->Decals[0].Get();
	ASSERT_NE(Decal, nullptr);
	EXPECT_EQ(Result.Decal, Metal.Decal.Get());
	// Owner and attach parent both belong to the movable target, so the mark travels with the
	// body.
	EXPECT_EQ(Decal->GetOwner(), Target);
	EXPECT_EQ(Decal->GetAttachParent(), Target->GetStaticMeshComponent());
	// X is the projection depth of a decal; Y and Z are its half-extents across the surface. The
	// width is drawn from 3 to 4.5, so the test checks the range and that the mark is square.
	EXPECT_EQ(Decal->DecalSize.X, 4.0);
	EXPECT_EQ(Decal->DecalSize.Y, Decal->DecalSize.Z);
	EXPECT_TRUE(Decal->DecalSize.Y >= 3.0 && Decal->DecalSize.Y <= 4.5);
	// A fade screen size of 0 keeps the mark from disappearing when it is small on screen.
	EXPECT_EQ(Decal->FadeScreenSize, 0.0f);
	// 16 s at full strength plus 4 s of fading gives the 20 s lifetime checked at the end.
	EXPECT_FLOAT_EQ(Decal->GetFadeStartDelay(), 16.0f);
	EXPECT_FLOAT_EQ(Decal->GetFadeDuration(), 4.0f);
	// If this were true, the end of the fade would destroy the owner, which here is the struck
	// actor itself.
	EXPECT_FALSE(Decal->GetDestroyOwnerAfterFade());

	// The flash: 4 cm off the surface, a quarter of its peak half-way, then gone.
	ASSERT_EQ(Subsystem->NumFlashes(), 1);
	UPointLightComponent* Light = Subsystem->Flashes[0].Light.Get();
	ASSERT_NE(Light, nullptr);
	EXPECT_TRUE(Light->GetComponentLocation().Equals(Hit.ImpactPoint + FVector(0, 0, 4), 1e-3));
	EXPECT_FLOAT_EQ(Light->Intensity, 1000.0f);
	EXPECT_EQ(Light->IntensityUnits, ELightUnits::Candelas);
	EXPECT_FALSE(Light->CastShadows);
	EXPECT_TRUE(Subsystem->IsTickable());
	// Half of the 0.07 s lifetime. The intensity falls with the square of the time left: 1000 *
	// 0.5 * 0.5 = 250. The next equal tick reaches the end and removes the light.
	World->Tick(LEVELTICK_All, 0.035f);
	EXPECT_NEAR(Light->Intensity, 250.0f, 0.5f);
	World->Tick(LEVELTICK_All, 0.035f);
	EXPECT_EQ(Subsystem->NumFlashes(), 0);
	EXPECT_FALSE(IsValid(Light));
	EXPECT_FALSE(Subsystem->IsTickable()) << "no flash, no tick";

	// The two flash ticks have already used 0.07 s, so this stops at 15.97 s, just before the fade
	// begins, and the next advance ends at 20.07 s.
	Advance(World, 15.9);
	EXPECT_TRUE(IsValid(Decal));
	Advance(World, 4.1);
	EXPECT_FALSE(IsValid(Decal)) << "gone at 20 s";
	EXPECT_TRUE(IsValid(Target));
}

// A static body can't carry the mark anywhere, so the decal is left unattached and owned by the
// world settings.
TEST_F(FImpactPlaybackTest, ABulletOnAStaticBodyLeavesAWorldDecal)
{
	AStaticMeshActor* Wall = Place(World, Plate, FVector::ZeroVector);
	UTeskuImpactLibrary::PlayImpact(Wall, HitOn(Wall), ETeskuImpactKind::Bullet, 1.0f, Profile);
	UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
	ASSERT_EQ(Subsystem->NumDecals(), 1);
	EXPECT_EQ(Subsystem->Decals[0]->GetOwner(), World->GetWorldSettings());
	EXPECT_EQ(Subsystem->Decals[0]->GetAttachParent(), nullptr);
}

// Each case plays one impact on a new plate and compares counts per output. A full bullet gives
// one voice, two effects, one flash, one decal and one event; the other cases show what a kind or
// a switch takes away.
TEST_F(FImpactPlaybackTest, WhatPlaysFollowsTheKindTheSwitchesAndWhatIsMissing)
{
	USoundWave* Steps = NewSound(TEXT("SW_Steps"));
	struct FCase
	{
		const char* Name;
		// Either edit may be null, which leaves the row or the settings and world as they were.
		TFunction<void(FTeskuImpactEffect& Row)> EditRow;
		TFunction<void()> EditWorld;
		ETeskuImpactKind Kind;
		float Intensity;
		int32 Voices;
		int32 Effects;
		int32 Flashes;
		int32 Decals;
		int32 Events;
		// The sound named by the event, which can be set even when no voice plays. bPlayed says
		// whether the voice really started.
		const TCHAR* Sound;
		bool bPlayed;
	};
	const FCase Cases[] = {
		{"a collision at 0.59 plays only the sound", nullptr, nullptr, ETeskuImpactKind::Collision, 0.59f, 1, 0, 0, 0, 1, TEXT("SW_Metal"), true},
		{"a collision at 0.6 adds the effects and the flash", nullptr, nullptr, ETeskuImpactKind::Collision, 0.6f, 1, 2, 1, 0, 1, TEXT("SW_Metal"), true},
		{"a footstep without its sound plays the impact sound", nullptr, nullptr, ETeskuImpactKind::Footstep, 1.0f, 1, 0, 0, 0, 1, TEXT("SW_Metal"), true},
		{"a footstep with its sound", [Steps](FTeskuImpactEffect& Row) { Row.FootstepSound = FSoftObjectPath(Steps); }, nullptr, ETeskuImpactKind::Footstep, 1.0f, 1, 0, 0, 0, 1,
			TEXT("SW_Steps"), true},
		{"a splash uses the default row's splash", nullptr, nullptr, ETeskuImpactKind::Splash, 1.0f, 1, 1, 0, 0, 1, TEXT("SW_Splash"), true},
		{"sounds off: the event still names the sound", nullptr, [] { Settings()->bPlayBuiltInSounds = false; }, ETeskuImpactKind::Bullet, 1.0f, 0, 2, 1, 1, 1,
			TEXT("SW_Metal"), false},
		{"decals off", nullptr, [] { Settings()->bPlayBuiltInDecals = false; }, ETeskuImpactKind::Bullet, 1.0f, 1, 2, 1, 0, 1, TEXT("SW_Metal"), true},
		{"effects off: no effect, no flash", nullptr, [] { Settings()->bPlayBuiltInEffects = false; }, ETeskuImpactKind::Bullet, 1.0f, 1, 0, 0, 1, 1, TEXT("SW_Metal"),
			true},
		{"a dedicated server plays no voice and says so", nullptr, [this] { FWorldTesting::SetNetMode(World, NM_DedicatedServer); }, ETeskuImpactKind::Bullet, 1.0f, 0, 2,
			1, 1, 1, TEXT("SW_Metal"), false},
		{"intensity 0 is throttled: nothing at all", nullptr, nullptr, ETeskuImpactKind::Bullet, 0.0f, 0, 0, 0, 0, 0, nullptr, false},
		{"an intensity that is not a number is 0", nullptr, nullptr, ETeskuImpactKind::Collision, NAN, 0, 0, 0, 0, 0, nullptr, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Puts the switches back to their defaults before the case changes them, so "sounds off"
		// doesn't carry over into "decals off". It must come before EditWorld.
		UE::Testing::RecreateDefaultObject(UTeskuRecipesSettings::StaticClass());
		// Undoes the dedicated server case, after which later cases would otherwise stay without a
		// voice.
		FWorldTesting::SetNetMode(World, NM_Standalone);
		FAudioTesting::Reset();
		FNiagaraTesting::Reset();
		FAINoiseTesting::Reset();
		// Starts from the unedited row each time, so a footstep sound added by one case is gone in
		// the next.
		FTeskuImpactEffect Edited = Metal;
		if (Case.EditRow) { Case.EditRow(Edited); }
		Profile->Rows = {Edited};
		if (Case.EditWorld) { Case.EditWorld(); }
		AStaticMeshActor* Target = Place(World, Plate, FVector(0, 0, 0));
		UTeskuImpactSubsystem* Subsystem = UTeskuImpactSubsystem::Get(World);
		// Events and decals build up over the loop, since a decal lasts 20 s and a case ticks just
		// 0.2 s. Only the differences belong to this case.
		const int32 EventsBefore = Subsystem->NumEvents();
		const int32 DecalsBefore = Subsystem->NumDecals();
		FTeskuImpactEvent Heard;
		const FDelegateHandle Handle = Subsystem->OnImpactNative.AddLambda([&Heard](const FTeskuImpactEvent& Event) { Heard = Event; });

		const FTeskuImpactResult Result = UTeskuImpactLibrary::PlayImpact(Target, HitOn(Target), Case.Kind, Case.Intensity, Profile);
		// The lambda holds a reference to this iteration's Heard, so it has to be unbound before
		// that variable goes out of scope.
		Subsystem->OnImpactNative.Remove(Handle);
		EXPECT_EQ(FAudioTesting::GetPlayed().Num(), Case.Voices);
		EXPECT_EQ(FNiagaraTesting::GetSpawns().Num(), Case.Effects);
		EXPECT_EQ(Subsystem->NumFlashes(), Case.Flashes);
		EXPECT_EQ(Subsystem->NumDecals() - DecalsBefore, Case.Decals);
		EXPECT_EQ(Subsystem->NumEvents() - EventsBefore, Case.Events);
		// Throttled and raising no event go together: a muted sound still raises an event, a
		// throttled impact doesn't.
		EXPECT_EQ(Result.bThrottled, Case.Events == 0);
		// The result names a sound only if it played, unlike the event, which names it with sounds
		// off or on a dedicated server too.
		EXPECT_EQ(Result.Sound != nullptr, Case.bPlayed);
		if (Case.Events > 0)
		{
			ASSERT_NE(Heard.Sound, nullptr);
			EXPECT_EQ(Heard.Sound->GetName(), Case.Sound);
			EXPECT_EQ(Heard.bPlayedBuiltInSound, Case.bPlayed);
			// The two kinds are separate enums with matching values, so they are compared as
			// numbers.
			EXPECT_EQ((uint8)Heard.Kind, (uint8)Case.Kind);
		}
		// Longer than the 0.07 s flash, so the next case can count flashes from zero without a
		// baseline.
		World->Tick(LEVELTICK_All, 0.2f);
		// Clears the spot for the next plate, which is placed at the same location and found by
		// the same trace.
		Target->Destroy();
	}
}

// Collects rules for single kinds and for incomplete hits, all on one plate.
TEST_F(FImpactPlaybackTest, FootstepsAreQuieterSplashesPointUpAndFallbacksHold)
{
	AStaticMeshActor* Target = Place(World, Plate, FVector::ZeroVector);
	const FHitResult Hit = HitOn(Target);
	const FTeskuImpactResult Step = UTeskuImpactLibrary::PlayImpact(Target, Hit, ETeskuImpactKind::Footstep, 1.0f, Profile);
	// Full intensity is scaled to 0.35 for a footstep, with the mix's spread down to 85 percent:
	// 0.2975 to 0.35.
	EXPECT_TRUE(Step.Mix.Volume >= 0.35f * 0.85f - 1e-5f && Step.Mix.Volume <= 0.35f + 1e-5f) << Step.Mix.Volume;
	ASSERT_EQ(FAINoiseTesting::GetNoises().Num(), 1);
	// Half the noise of a full-strength bullet, which reports 1.
	EXPECT_FLOAT_EQ(FAINoiseTesting::GetNoises()[0].Loudness, 0.5f);
	EXPECT_TRUE(FAudioTesting::GetPlayed()[0].Concurrency.IsEmpty()) << "footsteps carry no voice limit";

	FNiagaraTesting::Reset();
	FHitResult Tilted = Hit;
	// The normal lies sideways, yet the splash effect below still points straight up, unlike a
	// bullet's sparks, which follow the normal.
	Tilted.ImpactNormal = FVector(1, 0, 0);
	UTeskuImpactLibrary::PlayImpact(Target, Tilted, ETeskuImpactKind::Splash, 1.0f, Profile);
	ASSERT_EQ(FNiagaraTesting::GetSpawns().Num(), 1);
	EXPECT_TRUE(FNiagaraTesting::GetSpawns()[0].Rotation.Quaternion().GetUpVector().Equals(FVector(0, 0, 1), 1e-4));

	// A hit at the origin plays at its location; a hit without a normal faces up.
	FAudioTesting::Reset();
	FHitResult Odd = Hit;
	// A zero impact point is read as not filled in, so Location is used instead. The zero normal
	// is likewise replaced by +Z.
	Odd.ImpactPoint = FVector::ZeroVector;
	Odd.Location = FVector(7, 8, 9);
	Odd.ImpactNormal = FVector::ZeroVector;
	FTeskuImpactEvent Heard;
	UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([&Heard](const FTeskuImpactEvent& Event) { Heard = Event; });
	// Intensity 0.3 is below the 0.6 at which a collision adds effects, so one voice is all that
	// needs checking.
	UTeskuImpactLibrary::PlayImpact(Target, Odd, ETeskuImpactKind::Collision, 0.3f, Profile);
	ASSERT_EQ(FAudioTesting::GetPlayed().Num(), 1);
	EXPECT_TRUE(FAudioTesting::GetPlayed()[0].Location.Equals(FVector(7, 8, 9)));
	EXPECT_TRUE(Heard.Normal.Equals(FVector(0, 0, 1)));
}

// PlayVoice is called directly here to pin its cutoff limits and its answer to missing arguments.
TEST_F(FImpactPlaybackTest, VoicesFilterOnlyBelowTwentyKilohertz)
{
	// The null entry stands for a row or project without a limit; it must be dropped, not passed
	// on.
	const TArray<USoundConcurrency*> Limits = {nullptr, Metal.Concurrency.Get()};
	USoundBase* Sound = Metal.Sound.Get();
	ASSERT_NE(UTeskuImpactLibrary::PlayVoice(World, Sound, FVector::ZeroVector, 1.0f, 1.0f, 19998.0f, Limits, true), nullptr);
	ASSERT_NE(UTeskuImpactLibrary::PlayVoice(World, Sound, FVector::ZeroVector, 1.0f, 1.0f, 20000.0f, Limits, true), nullptr);
	// A cutoff of 5 Hz is raised to 20 Hz, the lowest the filter is given.
	ASSERT_NE(UTeskuImpactLibrary::PlayVoice(World, Sound, FVector::ZeroVector, 1.0f, 1.0f, 5.0f, Limits, true), nullptr);
	const TArray<FAudioTesting::FPlayed>& Played = FAudioTesting::GetPlayed();
	ASSERT_EQ(Played.Num(), 3);
	EXPECT_TRUE(Played[0].bLowPass);
	EXPECT_FLOAT_EQ(Played[0].LowPassHz, 19998.0f);
	EXPECT_FALSE(Played[1].bLowPass);
	EXPECT_FLOAT_EQ(Played[2].LowPassHz, 20.0f);
	EXPECT_EQ(Played[0].Concurrency, TArray<USoundConcurrency*>({Metal.Concurrency.Get()})) << "null limits are skipped";
	// A missing world or a missing sound gives a null component back rather than a voice.
	EXPECT_EQ(UTeskuImpactLibrary::PlayVoice(nullptr, Sound, FVector::ZeroVector, 1, 1, 20000, Limits, true), nullptr);
	EXPECT_EQ(UTeskuImpactLibrary::PlayVoice(World, nullptr, FVector::ZeroVector, 1, 1, 20000, Limits, true), nullptr);
}

// Without a profile there is no row to match, yet each entry point must still return a result that
// says so.
TEST_F(FImpactPlaybackTest, WithoutAProfileOrAWorldNothingPlays)
{
	AStaticMeshActor* Target = Place(World, Plate, FVector::ZeroVector);
	const FHitResult Hit = HitOn(Target);
	// The material is read from the hit before any row is sought, so it is known even with no
	// profile.
	const FTeskuImpactResult Described = UTeskuImpactLibrary::DescribeImpact(Hit, nullptr);
	EXPECT_EQ(Described.MatchedBy, TEXT("no_profile"));
	EXPECT_TRUE(Described.Row.IsNone());
	EXPECT_EQ(Described.Material.MaterialClass, TEXT("metal"));
	for (const ETeskuImpactKind Kind : {ETeskuImpactKind::Bullet, ETeskuImpactKind::Collision})
	{
		EXPECT_EQ(UTeskuImpactLibrary::PlayImpact(Target, Hit, Kind, 1.0f, nullptr).MatchedBy, TEXT("no_profile"));
	}
	// Fast enough to clear the energy floor, so the missing profile is what decides the outcome.
	FTeskuImpactPhysics Hard;
	Hard.SpeedCmS = 500.0f;
	EXPECT_EQ(UTeskuImpactLibrary::PlayPhysicalImpact(Target, Hit, ETeskuImpactKind::Collision, Hard, nullptr).MatchedBy, TEXT("no_profile"));
	EXPECT_EQ(UTeskuImpactLibrary::PlayBreak(Target, Hit, 8, 1.0f, nullptr).MatchedBy, TEXT("no_profile"));
	// A context object without a world describes the row and plays nothing.
	const FTeskuImpactResult Worldless = UTeskuImpactLibrary::PlayImpact(Profile, Hit, ETeskuImpactKind::Bullet, 1.0f, Profile);
	EXPECT_EQ(Worldless.Row, FName(TEXT("Metal")));
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 0);
	EXPECT_EQ(UTeskuImpactSubsystem::Get(World)->NumEvents(), 0);
}

// Two separate checks can throttle a physical collision: a short gate per source, then the energy
// floor. Each step is set up so that one of them is decisive.
TEST_F(FImpactPlaybackTest, PhysicalCollisionsPassTheRetriggerGateAndTheEnergyFloor)
{
	AStaticMeshActor* Crate = Place(World, Plate, FVector::ZeroVector, true);
	AStaticMeshActor* Other = Place(World, Plate, FVector(1000, 0, 0), true);
	const FHitResult Hit = HitOn(Crate);
	FTeskuImpactPhysics Knock;
	// 2 kg at 200 cm/s carries 4 J against a floor of 0.16 J, so only the gate can stop this
	// knock.
	Knock.SpeedCmS = 200.0f;
	Knock.MassKg = 2.0f;
	Knock.Source = Crate;
	EXPECT_FALSE(UTeskuImpactLibrary::PlayPhysicalImpact(Crate, Hit, ETeskuImpactKind::Collision, Knock, Profile).bThrottled);
	World->Tick(LEVELTICK_All, 0.02f);
	EXPECT_TRUE(UTeskuImpactLibrary::PlayPhysicalImpact(Crate, Hit, ETeskuImpactKind::Collision, Knock, Profile).bThrottled) << "inside 0.04 s";
	// The gate is kept per source: the other body sounds at a moment when Crate is still held
	// back.
	FTeskuImpactPhysics OtherKnock = Knock;
	OtherKnock.Source = Other;
	EXPECT_FALSE(UTeskuImpactLibrary::PlayPhysicalImpact(Other, Hit, ETeskuImpactKind::Collision, OtherKnock, Profile).bThrottled);
	EXPECT_FALSE(UTeskuImpactLibrary::PlayPhysicalImpact(Crate, Hit, ETeskuImpactKind::Bullet, Knock, Profile).bThrottled) << "bullets pass no gate";
	// Crate's first knock, the other body's knock and the bullet; the repeated knock adds no
	// voice.
	EXPECT_EQ(FAudioTesting::GetPlayed().Num(), 3);

	// A tap under the floor raises nothing.
	FTeskuImpactPhysics Tap;
	// 10 g at 1 cm/s carries 0.0000005 J against a floor of 0.0008 J.
	Tap.SpeedCmS = 1.0f;
	Tap.MassKg = 0.01f;
	Tap.Source = Other;
	const int32 Events = UTeskuImpactSubsystem::Get(World)->NumEvents();
	// Waits well past the 0.04 s gate, so the tap can be stopped by nothing but the floor. It also
	// reopens the gate for Crate's last knock.
	World->Tick(LEVELTICK_All, 1.0f);
	EXPECT_TRUE(UTeskuImpactLibrary::PlayPhysicalImpact(Other, Hit, ETeskuImpactKind::Collision, Tap, Profile).bThrottled);
	EXPECT_EQ(UTeskuImpactSubsystem::Get(World)->NumEvents(), Events);

	// The event carries the physics; a size of 0 comes from the hit component.
	FTeskuImpactEvent Heard;
	UTeskuImpactSubsystem::Get(World)->OnImpactNative.AddLambda([&Heard](const FTeskuImpactEvent& Event) { Heard = Event; });
	const FTeskuImpactResult Played = UTeskuImpactLibrary::PlayPhysicalImpact(Crate, Hit, ETeskuImpactKind::Collision, Knock, Profile);
	EXPECT_FLOAT_EQ(Heard.SpeedCmS, 200.0f);
	EXPECT_FLOAT_EQ(Heard.MassKg, 2.0f);
	// Strength is the mix loudness times 1.2 for a physical impact, so it can go above 1 when
	// loudness is full.
	EXPECT_NEAR(Heard.Strength, Played.Mix.Loudness * 1.2f, 1e-6f);
	// Knock leaves its size at 0, so the struck component's bounds supply one.
	EXPECT_EQ(Played.Mix.Size, ETeskuSoundSize::Large) << "the 100 cm box";
}
