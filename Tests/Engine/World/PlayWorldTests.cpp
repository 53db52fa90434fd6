// Worlds in play: the order of a frame (tick groups, components after actors, timers, tickables,
// life spans), pause and time dilation, begin and end of play, and world subsystems.
#include "AudioDevice.h"
#include "Components/AudioComponent.h"
#include "Components/DecalComponent.h"
#include "Components/SceneComponent.h"
#include "Kismet/GameplayStatics.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundNodeRandom.h"
#include "Sound/SoundNodeWavePlayer.h"
#include "Sound/SoundWave.h"
#include "Testing/AudioTesting.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Subsystems/WorldSubsystem.h"
#include "Testing/WorldTesting.h"
#include "TimerManager.h"
#include "UObject/PropertyTable.h"
#include "WorldTestSupport.h"

namespace PlayWorldTests
{
	// One log shared by the test actor, component and subsystem, so lines from all three land in
	// the order they happened. It outlives a single test; SetUp and the tests themselves clear it.
	TArray<FString>& Log()
	{
		static TArray<FString> Lines;
		return Lines;
	}

	std::string Joined(const TArray<FString>& Lines) { return TCHAR_TO_UTF8(*FString::Join(Lines, TEXT(" | "))); }
}

// Variadic because the preprocessor splits a braced list at its commas; __VA_ARGS__ puts the
// pieces back together.
#define EXPECT_LOG(...) EXPECT_EQ(PlayWorldTests::Joined(PlayWorldTests::Log()), PlayWorldTests::Joined(TArray<FString>(__VA_ARGS__)))

// Writes its begin, tick and end to the shared log under its object name, so the name given at
// spawning decides what the log says.
UCLASS()
class APlayWorldTestActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(APlayWorldTestActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineTests"), )

public:
	explicit APlayWorldTestActor(const FObjectInitializer& Initializer) : AActor(Initializer)
	{
		RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
		PrimaryActorTick.bCanEverTick = true;
	}
	void BeginPlay() override
	{
		// Super runs first and begins the components, so their lines come before the actor's. In
		// EndPlay the line is written before Super, which puts the actor's end before its
		// components' ends.
		Super::BeginPlay();
		PlayWorldTests::Log().Add(GetName() + TEXT(" begin"));
	}
	void EndPlay(const EEndPlayReason::Type Reason) override
	{
		PlayWorldTests::Log().Add(FString::Printf(TEXT("%s end %d"), *GetName(), (int32)Reason));
		Super::EndPlay(Reason);
	}
	void Tick(float DeltaSeconds) override { PlayWorldTests::Log().Add(FString::Printf(TEXT("%s tick %.2f"), *GetName(), DeltaSeconds)); }
};
IMPLEMENT_CLASS(APlayWorldTestActor)

UCLASS()
class UPlayWorldTestComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UPlayWorldTestComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineTests"), )

public:
	explicit UPlayWorldTestComponent(const FObjectInitializer& Initializer) : UActorComponent(Initializer) { PrimaryComponentTick.bCanEverTick = true; }
	void BeginPlay() override
	{
		Super::BeginPlay();
		PlayWorldTests::Log().Add(GetName() + TEXT(" begin"));
	}
	void EndPlay(const EEndPlayReason::Type Reason) override
	{
		PlayWorldTests::Log().Add(FString::Printf(TEXT("%s end %d"), *GetName(), (int32)Reason));
		Super::EndPlay(Reason);
	}
	void TickComponent(float DeltaTime, ELevelTick, FActorComponentTickFunction*) override
	{
		PlayWorldTests::Log().Add(FString::Printf(TEXT("%s tick %.2f"), *GetName(), DeltaTime));
	}
};
IMPLEMENT_CLASS(UPlayWorldTestComponent)

/** Ticks while Pending is above 0 and counts its own life. */
UCLASS()
class UPlayWorldTestSubsystem : public UTickableWorldSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UPlayWorldTestSubsystem, UTickableWorldSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/EngineTests"), )

public:
	explicit UPlayWorldTestSubsystem(const FObjectInitializer& Initializer) : UTickableWorldSubsystem(Initializer) {}
	void Initialize(FSubsystemCollectionBase& Collection) override
	{
		Super::Initialize(Collection);
		++Initialized;
	}
	void Deinitialize() override
	{
		++Deinitialized;
		Super::Deinitialize();
	}
	// Together with the decrement in Tick, this makes Pending the number of ticks still to come: 1
	// gives one line and then silence.
	bool IsTickable() const override { return Pending > 0; }
	void Tick(float DeltaTime) override
	{
		--Pending;
		PlayWorldTests::Log().Add(FString::Printf(TEXT("subsystem tick %.2f"), DeltaTime));
	}

	int32 Pending = 0;
	// Static, because the subsystem is gone once its world is destroyed. The counts run on across
	// tests, so compare differences and not totals.
	static int32 Initialized;
	static int32 Deinitialized;
};
int32 UPlayWorldTestSubsystem::Initialized = 0;
int32 UPlayWorldTestSubsystem::Deinitialized = 0;
IMPLEMENT_CLASS(UPlayWorldTestSubsystem)

class FPlayWorldTest : public FWorldTest
{
protected:
	void SetUp() override
	{
		FWorldTest::SetUp();
		PlayWorldTests::Log().Reset();
	}
	void TearDown() override
	{
		// Worlds go before the base class cleans up. A pointer still listed here is destroyed
		// here, so a test that destroys a listed world itself must take it off the list first.
		for (UWorld* World : Worlds) { FWorldTesting::DestroyWorld(World); }
		FWorldTest::TearDown();
	}

	UWorld* NewGameWorld(bool bBeginPlay = true)
	{
		UWorld* World = FWorldTesting::CreateGameWorld(bBeginPlay);
		Worlds.Add(World);
		return World;
	}

	// In a world already in play, SpawnActor runs BeginPlay before it returns, so the begin line
	// is logged before the tick group is set. The group counts from the next tick.
	static APlayWorldTestActor* Spawn(UWorld* World, const TCHAR* Name, ETickingGroup Group)
	{
		FActorSpawnParameters Params;
		Params.Name = FName(Name);
		APlayWorldTestActor* Actor = World->SpawnActor<APlayWorldTestActor>(Params);
		Actor->PrimaryActorTick.TickGroup = Group;
		return Actor;
	}

	static UPlayWorldTestComponent* AddComponent(AActor* Actor, const TCHAR* Name, ETickingGroup Group)
	{
		UPlayWorldTestComponent* Component = NewObject<UPlayWorldTestComponent>(Actor, FName(Name));
		Component->PrimaryComponentTick.TickGroup = Group;
		Actor->AddInstanceComponent(Component);
		Component->RegisterComponent();
		return Component;
	}

	TArray<UWorld*> Worlds;
};

TEST_F(FPlayWorldTest, AFrameTicksGroupsActorsBeforeComponentsThenTimersTickablesAndLifeSpans)
{
	UWorld* World = NewGameWorld();
	// Late is spawned before Early, so spawn order cannot produce the expected sequence. LateParts
	// also sits in an earlier group than its owner and must tick before it.
	APlayWorldTestActor* Late = Spawn(World, TEXT("Late"), TG_PostPhysics);
	APlayWorldTestActor* Early = Spawn(World, TEXT("Early"), TG_PrePhysics);
	AddComponent(Late, TEXT("LateParts"), TG_PrePhysics);
	AddComponent(Early, TEXT("EarlyParts"), TG_DuringPhysics);
	UPlayWorldTestSubsystem* Subsystem = World->GetSubsystem<UPlayWorldTestSubsystem>();
	ASSERT_NE(Subsystem, nullptr);
	Subsystem->Pending = 1;
	FTimerHandle Handle;
	// At 0.05 s the timer is due within the 0.1 s frame, and the life span of 0.1 s runs out
	// exactly at its end.
	World->GetTimerManager().SetTimer(Handle, [] { PlayWorldTests::Log().Add(TEXT("timer")); }, 0.05f);
	Early->SetLifeSpan(0.1f);
	PlayWorldTests::Log().Reset();

	World->Tick(LEVELTICK_All, 0.1f);

	// Pre-physics holds Early and LateParts, actor first; EarlyParts follows during physics and
	// Late after it. Then come the timer, the subsystem and last Early's expired life span, which
	// ends its component too.
	const TArray<FString> Expected = {TEXT("Early tick 0.10"), TEXT("LateParts tick 0.10"), TEXT("EarlyParts tick 0.10"), TEXT("Late tick 0.10"), TEXT("timer"),
		TEXT("subsystem tick 0.10"), TEXT("Early end 0"), TEXT("EarlyParts end 0")};
	EXPECT_EQ(PlayWorldTests::Joined(PlayWorldTests::Log()), PlayWorldTests::Joined(Expected));
	EXPECT_FALSE(IsValid(Early));

	// A tickable that says no, and tick functions switched off, stay quiet.
	PlayWorldTests::Log().Reset();
	// By now Early is gone, the timer has fired once and Pending is 0, so Late and its component
	// are the last sources of log lines to silence.
	Late->SetActorTickEnabled(false);
	Cast<UActorComponent>(Late->FindComponentByClass<UPlayWorldTestComponent>())->SetComponentTickEnabled(false);
	World->Tick(LEVELTICK_All, 0.1f);
	EXPECT_TRUE(PlayWorldTests::Log().IsEmpty());
}

TEST_F(FPlayWorldTest, PauseStopsGameTimeAndDilationScalesIt)
{
	UWorld* World = NewGameWorld();
	APlayWorldTestActor* Actor = Spawn(World, TEXT("Walker"), TG_PrePhysics);
	APlayWorldTestActor* Menu = Spawn(World, TEXT("Menu"), TG_PrePhysics);
	Menu->PrimaryActorTick.bTickEvenWhenPaused = true;
	int32 Fired = 0;
	FTimerHandle Handle;
	World->GetTimerManager().SetTimer(Handle, [&Fired] { ++Fired; }, 0.1f);
	PlayWorldTests::Log().Reset();

	FWorldTesting::SetPaused(World, true);
	// Real time moves on by 0.5 while game time stays at 0, so the 0.1 s timer does not fire. Menu
	// still ticks, with a delta of 0.
	World->Tick(LEVELTICK_All, 0.5f);
	EXPECT_TRUE(World->IsPaused());
	EXPECT_DOUBLE_EQ(World->GetTimeSeconds(), 0.0);
	EXPECT_DOUBLE_EQ(World->GetRealTimeSeconds(), 0.5);
	EXPECT_EQ(Fired, 0);
	EXPECT_LOG({TEXT("Menu tick 0.00")});
	(void)Actor;

	FWorldTesting::SetPaused(World, false);
	World->GetWorldSettings()->TimeDilation = 0.5f;
	PlayWorldTests::Log().Reset();
	// 0.2 s at half speed is 0.1 s of game time, just enough for the timer. Real time is undilated
	// and adds up to 0.5 + 0.2 = 0.7.
	World->Tick(LEVELTICK_All, 0.2f);
	EXPECT_NEAR(World->GetTimeSeconds(), 0.1, 1e-6);
	EXPECT_NEAR(World->GetRealTimeSeconds(), 0.7, 1e-6);
	EXPECT_NEAR(World->GetDeltaSeconds(), 0.1f, 1e-6f);
	EXPECT_EQ(Fired, 1);
	EXPECT_LOG({TEXT("Walker tick 0.10"), TEXT("Menu tick 0.10")});
}

TEST_F(FPlayWorldTest, PlayBeginsAndEndsForActorsAndComponentsWithTheReason)
{
	UWorld* World = NewGameWorld(false);
	APlayWorldTestActor* Placed = Spawn(World, TEXT("Placed"), TG_PrePhysics);
	AddComponent(Placed, TEXT("PlacedPart"), TG_PrePhysics);
	EXPECT_TRUE(PlayWorldTests::Log().IsEmpty());

	World->BeginPlay();
	EXPECT_LOG({TEXT("PlacedPart begin"), TEXT("Placed begin")});
	EXPECT_TRUE(Placed->HasActorBegunPlay());

	// Spawned and registered later: play begins at once.
	PlayWorldTests::Log().Reset();
	APlayWorldTestActor* Spawned = Spawn(World, TEXT("Spawned"), TG_PrePhysics);
	UPlayWorldTestComponent* Added = AddComponent(Spawned, TEXT("Added"), TG_PrePhysics);
	EXPECT_LOG({TEXT("Spawned begin"), TEXT("Added begin")});

	PlayWorldTests::Log().Reset();
	// The component goes first, on its own, so the actor's later end has no component line after
	// it.
	Added->DestroyComponent();
	Spawned->Destroy();
	EXPECT_LOG({TEXT("Added end 0"), TEXT("Spawned end 0")});

	PlayWorldTests::Log().Reset();
	// Taken off the list first, or TearDown would destroy the world a second time.
	Worlds.Remove(World);
	FWorldTesting::DestroyWorld(World, EEndPlayReason::Quit);
	EXPECT_LOG({TEXT("Placed end 4"), TEXT("PlacedPart end 4")});
}

TEST_F(FPlayWorldTest, WorldSubsystemsFollowTheWorldTypeAndItsLife)
{
	struct FCase
	{
		EWorldType::Type Type;
		bool bHasSubsystem;
	};
	const FCase Cases[] = {{EWorldType::Game, true}, {EWorldType::Editor, true}, {EWorldType::PIE, true}, {EWorldType::EditorPreview, false},
		{EWorldType::GamePreview, false}, {EWorldType::Inactive, false}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE((int32)Case.Type);
		const int32 Before = UPlayWorldTestSubsystem::Deinitialized;
		// Created directly and not through NewGameWorld, so TearDown does not know this world and
		// the case must destroy it itself.
		UWorld* World = UWorld::CreateWorld(Case.Type, false);
		UPlayWorldTestSubsystem* Subsystem = World->GetSubsystem<UPlayWorldTestSubsystem>();
		EXPECT_EQ(Subsystem != nullptr, Case.bHasSubsystem);
		if (Subsystem)
		{
			EXPECT_EQ(Subsystem->GetWorld(), World);
			EXPECT_EQ(World->GetSubsystem<UPlayWorldTestSubsystem>(), Subsystem);
			EXPECT_TRUE(Subsystem->IsInitialized());
		}
		World->DestroyWorld(false);
		// Subsystem must not be touched after the world is destroyed; the static count is what
		// shows that Deinitialize ran once, or not at all where there was no subsystem.
		EXPECT_EQ(UPlayWorldTestSubsystem::Deinitialized - Before, Case.bHasSubsystem ? 1 : 0);
	}
}

TEST_F(FPlayWorldTest, TickableSubsystemsRestInEditorWorldsAndWhilePaused)
{
	UWorld* Editor = UWorld::CreateWorld(EWorldType::Editor, false);
	UPlayWorldTestSubsystem* EditorSubsystem = Editor->GetSubsystem<UPlayWorldTestSubsystem>();
	// Pending above 0 makes the subsystem willing to tick, so an unchanged 5 means that the editor
	// world held the tick back.
	EditorSubsystem->Pending = 5;
	Editor->Tick(LEVELTICK_All, 0.1f);
	EXPECT_EQ(EditorSubsystem->Pending, 5);
	Editor->DestroyWorld(false);

	UWorld* World = NewGameWorld();
	UPlayWorldTestSubsystem* Subsystem = World->GetSubsystem<UPlayWorldTestSubsystem>();
	Subsystem->Pending = 5;
	FWorldTesting::SetPaused(World, true);
	World->Tick(LEVELTICK_All, 0.1f);
	EXPECT_EQ(Subsystem->Pending, 5);
	FWorldTesting::SetPaused(World, false);
	World->Tick(LEVELTICK_All, 0.1f);
	EXPECT_EQ(Subsystem->Pending, 4);
}

TEST_F(FPlayWorldTest, NetModeAndGravityAreTheWorlds)
{
	UWorld* World = NewGameWorld();
	EXPECT_EQ(World->GetNetMode(), NM_Standalone);
	FWorldTesting::SetNetMode(World, NM_DedicatedServer);
	EXPECT_TRUE(World->IsNetMode(NM_DedicatedServer));
	// GlobalGravityZ counts once bGlobalGravitySet is true; without it the world falls back to its
	// default gravity.
	World->GetWorldSettings()->bGlobalGravitySet = true;
	World->GetWorldSettings()->GlobalGravityZ = -500.0f;
	EXPECT_FLOAT_EQ(World->GetGravityZ(), -500.0f);
}

#undef EXPECT_LOG

TEST_F(FPlayWorldTest, ACueVoiceEndsAfterItsLongestWaveUnlessAPlayerLoops)
{
	UWorld* World = NewGameWorld();
	USoundCue* Cue = NewObject<USoundCue>(CreatePackage(TEXT("/Game/Audio/SC_Taps")), TEXT("SC_Taps"), RF_Public | RF_Standalone);
	USoundNodeRandom* Random = Cue->ConstructSoundNode<USoundNodeRandom>();
	TArray<USoundNodeWavePlayer*> Players;
	for (const float Seconds : {0.25f, 0.5f})
	{
		USoundWave* Wave = NewObject<USoundWave>(Cue);
		Wave->Duration = Seconds;
		USoundNodeWavePlayer* Player = Cue->ConstructSoundNode<USoundNodeWavePlayer>();
		Player->SetSoundWave(Wave);
		Random->InsertChildNode(Random->ChildNodes.Num());
		Random->ChildNodes.Last() = Player;
		Players.Add(Player);
	}
	Cue->FirstNode = Random;
	// Called once the graph is complete, and again after bLooping changes below, so the cue can
	// work out its duration afresh.
	Cue->PostEditChange();

	FAudioDevice::FCreateComponentParams Params(World);
	UAudioComponent* Voice = FAudioDevice::CreateComponent(Cue, Params);
	ASSERT_NE(Voice, nullptr);
	Voice->Play();
	// 0.4 s is past the 0.25 s wave and short of the 0.5 s one, so the cue must run to its longest
	// wave whichever was picked. At 0.6 s it is over, and the voice destroys itself.
	World->Tick(LEVELTICK_All, 0.4f);
	EXPECT_TRUE(Voice->IsPlaying()) << "a random pick may be the longer wave";
	World->Tick(LEVELTICK_All, 0.2f);
	EXPECT_FALSE(IsValid(Voice));

	Players[0]->bLooping = true;
	Cue->PostEditChange();
	// Auto-destroy is off so that Loop is still there to query and stop. The 5 s tick is ten times
	// the longest wave, and one looping player, here the shorter, keeps the cue going.
	Params.bAutoDestroy = false;
	UAudioComponent* Loop = FAudioDevice::CreateComponent(Cue, Params);
	Loop->Play();
	World->Tick(LEVELTICK_All, 5.0f);
	EXPECT_TRUE(Loop->IsPlaying());
	Loop->Stop();
}

TEST_F(FPlayWorldTest, VoicesEndAfterTheirSoundAndDecalsAfterTheirLifeSpan)
{
	UWorld* World = NewGameWorld();
	USoundWave* Wave = NewObject<USoundWave>(CreatePackage(TEXT("/Game/Audio/SW_Tap")), TEXT("SW_Tap"), RF_Public | RF_Standalone);
	Wave->Duration = 0.25f;
	FAudioTesting::Reset();

	FAudioDevice::FCreateComponentParams Params(World);
	Params.SetLocation(FVector(10, 20, 30));
	UAudioComponent* Voice = FAudioDevice::CreateComponent(Wave, Params);
	ASSERT_NE(Voice, nullptr);
	Voice->SetVolumeMultiplier(0.5f);
	Voice->Play();
	ASSERT_EQ(FAudioTesting::GetPlayed().Num(), 1);
	EXPECT_TRUE(FAudioTesting::GetPlayed()[0].Location.Equals(FVector(10, 20, 30)));
	EXPECT_FLOAT_EQ(FAudioTesting::GetPlayed()[0].Volume, 0.5f);
	World->Tick(LEVELTICK_All, 0.2f);
	EXPECT_TRUE(Voice->IsPlaying());
	World->Tick(LEVELTICK_All, 0.1f);
	EXPECT_FALSE(IsValid(Voice)) << "an auto-destroying voice goes when its sound ends";

	// A looping voice fades out and stops; a dedicated server makes none.
	Wave->bLooping = true;
	Params.bAutoDestroy = false;
	UAudioComponent* Loop = FAudioDevice::CreateComponent(Wave, Params);
	Loop->Play();
	World->Tick(LEVELTICK_All, 1.0f);
	EXPECT_TRUE(Loop->IsPlaying());
	// The fade runs from 1 to 0 in 0.5 s: half way, at 0.25 s, the volume is 0.5, and at 0.5 s the
	// voice stops.
	Loop->FadeOut(0.5f, 0.0f);
	World->Tick(LEVELTICK_All, 0.25f);
	EXPECT_NEAR(Loop->GetFadeVolume(), 0.5f, 1e-4f);
	World->Tick(LEVELTICK_All, 0.25f);
	EXPECT_FALSE(Loop->IsPlaying());
	// The world stays a dedicated server from here on, so the decal below is spawned and aged in
	// that mode.
	FWorldTesting::SetNetMode(World, NM_DedicatedServer);
	EXPECT_EQ(FAudioDevice::CreateComponent(Wave, Params), nullptr);

	UWorldTestMaterial* DecalMaterial = NewMaterial(TEXT("/Game/Decals/M_Hole"));
	UDecalComponent* Decal = UGameplayStatics::SpawnDecalAtLocation(World, DecalMaterial, FVector(4, 3, 3), FVector(0, 0, 50), FRotator::ZeroRotator, 2.0f);
	ASSERT_NE(Decal, nullptr);
	EXPECT_EQ(Decal->GetOwner(), World->GetWorldSettings());
	// The life span is 2 s: 1.5 s leaves the decal alive and another 0.5 s reaches the limit
	// exactly.
	World->Tick(LEVELTICK_All, 1.5f);
	EXPECT_TRUE(IsValid(Decal));
	World->Tick(LEVELTICK_All, 0.5f);
	EXPECT_FALSE(IsValid(Decal));
	EXPECT_TRUE(IsValid(World->GetWorldSettings())) << "the settings actor holding the decal stays";
}
