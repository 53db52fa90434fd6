/*
 * Fires a list of console commands as a clock reaches each one's time. BeginPlay sorts a working
 * copy of the list; each Tick first sets the clock, then runs whatever is due from the front of
 * that copy. The clock follows a level sequence when asked to and one is active, and otherwise
 * adds up frame time.
 */
#include "TeskuTimedCommands.h"

#include "Engine/Engine.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "Kismet/GameplayStatics.h"
#include "LevelSequenceActor.h"
#include "LevelSequencePlayer.h"
#include "Misc/App.h"
#include "Misc/OutputDeviceRedirector.h"
#include "TeskuRecipesFields.h"
#include "TeskuRecipesLog.h"

IMPLEMENT_STRUCT(FTeskuTimedCommand, TEXT("/Script/TeskuRecipes"),
	TeskuRecipesField(Struct, TEXT("Time"), &ThisStruct::Time, TEXT("Tesku"), TeskuRecipesReadWrite).Meta(TEXT("ClampMin"), TEXT("0"));
	TeskuRecipesField(Struct, TEXT("Command"), &ThisStruct::Command, TEXT("Tesku"), TeskuRecipesReadWrite);
)

IMPLEMENT_CLASS(ATeskuTimedCommands,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Timed Commands"));
	TeskuRecipesField(Class, TEXT("Commands"), &ThisClass::Commands, TEXT("Tesku"), TeskuRecipesReadWrite);
	TeskuRecipesField(Class, TEXT("bFollowLevelSequence"), &ThisClass::bFollowLevelSequence, TEXT("Tesku"), TeskuRecipesReadWrite);
)

ATeskuTimedCommands::ATeskuTimedCommands(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	SetActorHiddenInGame(true);
	PrimaryActorTick.bCanEverTick = true;
	PrimaryActorTick.bStartWithTickEnabled = true;
	PrimaryActorTick.TickGroup = TG_PrePhysics;
}

void ATeskuTimedCommands::BeginPlay()
{
	AActor::BeginPlay();
	Pending = Commands;
	// Stable: commands of one time keep their list order.
	Pending.StableSort([](const FTeskuTimedCommand& A, const FTeskuTimedCommand& B) { return A.Time < B.Time; });
	Clock = 0.0f;
}

double ATeskuTimedCommands::SequenceSeconds() const
{
	// The first sequence actor found playing or paused wins; a paused one holds the clock at its
	// position. The -1 below tells Tick that none is active.
	for (TActorIterator<ALevelSequenceActor> It(GetWorld()); It; ++It)
	{
		const ULevelSequencePlayer* Player = It->GetSequencePlayer();
		if (Player && (Player->IsPlaying() || Player->IsPaused())) { return Player->GetCurrentTime().AsSeconds(); }
	}
	return -1.0;
}

bool ATeskuTimedCommands::HasLevelSequence() const
{
	return (bool)TActorIterator<ALevelSequenceActor>(GetWorld());
}

void ATeskuTimedCommands::Tick(float DeltaSeconds)
{
	AActor::Tick(DeltaSeconds);
	UWorld* World = GetWorld();

	const double Sequence = bFollowLevelSequence ? SequenceSeconds() : -1.0;
	if (Sequence >= 0.0)
	{
		// The sequence's time replaces the clock, so it can jump either way; commands already run
		// have left Pending and do not repeat.
		Clock = (float)Sequence;
		if (!bSequenceSeen)
		{
			UE_LOG(LogTeskuRecipes, Display, TEXT("Timed commands clock: sequence %.4f s at app %.4f"), Sequence, FApp::GetCurrentTime());
			bSequenceSeen = true;
		}
	}
	else if (bSequenceSeen)
	{
		// The sequence stopped: keep its real-time spacing.
		const AWorldSettings* Settings = World ? World->GetWorldSettings(false, false) : nullptr;
		const float Dilation = Settings ? Settings->GetEffectiveTimeDilation() : 1.0f;
		// Dividing by the dilation turns game time back into real time: at 0.25, a 0.004 s delta
		// adds 0.016 s. A dilation near zero would blow up the quotient, so the raw delta is used.
		Clock += Settings && Dilation > 1e-4f ? DeltaSeconds / Dilation : DeltaSeconds;
	}
	else if (bFollowLevelSequence && !Pending.IsEmpty() && Pending[0].Time > 0.0f)
	{
		// A sequence waiting to start holds the clock, so the cues wait for it.
		if (!HasLevelSequence()) { Clock += DeltaSeconds; }
	}
	else
	{
		// Also taken when the next command is due at 0, so that one runs without waiting for the
		// sequence.
		Clock += DeltaSeconds;
	}

	while (!Pending.IsEmpty() && Clock >= Pending[0].Time)
	{
		// Copied because RemoveAt shifts the array, which would leave a reference on the next
		// entry. A clock going from 1.9 to 3.1 runs the entries at 2 and 3 in this one tick.
		const FTeskuTimedCommand Due = Pending[0];
		Pending.RemoveAt(0);
		if (Due.Command.TrimStartAndEnd().IsEmpty() || !GEngine) { continue; }
		UE_LOG(LogTeskuRecipes, Display, TEXT("Timed command at %.3f s (app %.4f): %s"), Clock, FApp::GetCurrentTime(), *Due.Command);
		if (APlayerController* Player = UGameplayStatics::GetPlayerController(this, 0)) { Player->ConsoleCommand(Due.Command, false); }
		else { GEngine->Exec(World, *Due.Command, *GLog); }
	}
	// An empty list stops ticking on the first frame.
	if (Pending.IsEmpty()) { SetActorTickEnabled(false); }
}
