// The timed command runner: the order of its commands, the clock it runs them on (game time,
// dilated; a level sequence's time, held while one waits to start, undilated once one stopped)
// and how a command runs.
#include "Engine/Engine.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/IConsoleManager.h"
#include "Kismet/GameplayStatics.h"
#include "LevelSequenceActor.h"
#include "LevelSequencePlayer.h"
#include "Support/RecipesTestSupport.h"
#include "Testing/SequencePlayerTesting.h"
#include "TeskuTimedCommands.h"

// Watches the runner through a console command: each Mark that runs adds its words, the runner's
// clock and the world it received to three arrays, which therefore share an index.
class FTimedCommandsTest : public FRecipesTest
{
protected:
	void SetUp() override
	{
		FRecipesTest::SetUp();
		World = NewGameWorld();
		Mark = MakeUnique<FAutoConsoleCommand>(TEXT("Tesku.Test.Mark"), TEXT("Notes its word and the clock."),
			FConsoleCommandWithWorldAndArgsDelegate::CreateLambda([this](const TArray<FString>& Args, UWorld* InWorld) {
				Marks.Add(FString::Join(Args, TEXT(" ")));
				// The clock at the moment the command runs, or -1 when no runner has been spawned.
				MarkTimes.Add(Runner ? Runner->Elapsed() : -1.0f);
				MarkWorlds.Add(InWorld);
			}));
	}

	void TearDown() override
	{
		// Unregisters the command first: its lambda holds this fixture, and the world it works
		// with is about to be destroyed.
		Mark.Reset();
		FRecipesTest::TearDown();
	}

	ATeskuTimedCommands* Runs(const TArray<TPair<float, FString>>& Commands)
	{
		// Spawning is deferred so that the list is complete before the actor finishes spawning and
		// begins play. A second call points Runner at the new actor and leaves the earlier one in
		// the world.
		Runner = Cast<ATeskuTimedCommands>(UGameplayStatics::BeginDeferredActorSpawnFromClass(World, ATeskuTimedCommands::StaticClass(), FTransform::Identity,
			ESpawnActorCollisionHandlingMethod::AlwaysSpawn));
		for (const TPair<float, FString>& Command : Commands)
		{
			FTeskuTimedCommand& Entry = Runner->Commands.AddDefaulted_GetRef();
			Entry.Time = Command.Key;
			Entry.Command = Command.Value;
		}
		UGameplayStatics::FinishSpawningActor(Runner, FTransform::Identity);
		return Runner;
	}

	// The player has not been started; tests set its status and position by hand.
	ULevelSequencePlayer* PlaceSequence()
	{
		return World->SpawnActor<ALevelSequenceActor>()->GetSequencePlayer();
	}

	// One tick however long the time, so a large value makes several commands due in the same
	// frame.
	void Step(float Seconds = 0.1f) { World->Tick(LEVELTICK_All, Seconds); }

	UWorld* World = nullptr;
	ATeskuTimedCommands* Runner = nullptr;
	TUniquePtr<FAutoConsoleCommand> Mark;
	TArray<FString> Marks;
	TArray<float> MarkTimes;
	TArray<UWorld*> MarkWorlds;
};

TEST_F(FTimedCommandsTest, EqualTimesKeepTheirListOrderAndDueCommandsRunTogether)
{
	FRecipesLogCapture Log;
	// Listed out of time order on purpose, with two equal times and a blank command that would be
	// due first.
	Runs({{3.0f, TEXT("Tesku.Test.Mark three")}, {1.0f, TEXT("Tesku.Test.Mark first one")}, {1.0f, TEXT("Tesku.Test.Mark second one")},
		{2.0f, TEXT("Tesku.Test.Mark two")}, {0.5f, TEXT("   ")}});
	// The clock reaches 2.5 in one tick: both commands at 1.0 and the one at 2.0 are due, the one
	// at 3.0 keeps the tick alive.
	Step(2.5f);
	EXPECT_EQ(Marks, TArray<FString>({TEXT("first one"), TEXT("second one"), TEXT("two")}));
	EXPECT_TRUE(Runner->IsActorTickEnabled());
	// 2.5 + 0.5 is exactly 3.0, so a command is due when the clock reaches its time, not only once
	// it has passed.
	Step(0.5f);
	EXPECT_EQ(Marks.Last(), TEXT("three"));
	EXPECT_FALSE(Runner->IsActorTickEnabled()) << "every command ran";
	const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
	ASSERT_EQ(Lines.Num(), 4) << "the blank command is dropped without a line";
	// The line gives the clock when the command ran, 2.500, not the 1.0 it was listed for.
	EXPECT_TRUE(Lines[0].StartsWith(TEXT("Timed command at 2.500 s (app "))) << TCHAR_TO_UTF8(*Lines[0]);
	EXPECT_TRUE(Lines[0].EndsWith(TEXT("): Tesku.Test.Mark first one")));
	EXPECT_EQ(MarkWorlds[0], World);
}

TEST_F(FTimedCommandsTest, ATimeOfZeroRunsOnTheFirstTickAndAnEmptyListStopsThere)
{
	Runs({{0.0f, TEXT("Tesku.Test.Mark now")}});
	Step(0.01f);
	EXPECT_EQ(Marks, TArray<FString>({TEXT("now")}));
	EXPECT_FALSE(Runner->IsActorTickEnabled());

	Runs({});
	// An empty list is noticed by the first tick, not while spawning.
	EXPECT_TRUE(Runner->IsActorTickEnabled());
	Step(0.01f);
	EXPECT_FALSE(Runner->IsActorTickEnabled());
}

TEST_F(FTimedCommandsTest, AWaitingSequenceHoldsTheClockThenLeadsIt)
{
	ULevelSequencePlayer* Player = PlaceSequence();
	FRecipesLogCapture Log;
	Runs({{0.5f, TEXT("Tesku.Test.Mark a")}, {1.5f, TEXT("Tesku.Test.Mark b")}, {2.0f, TEXT("Tesku.Test.Mark c")}, {2.5f, TEXT("Tesku.Test.Mark d")}});
	// Longer than the latest cue at 2.5 s, so a clock that ignored the waiting sequence would run
	// all four commands.
	Step(3.0f);
	EXPECT_EQ(Runner->Elapsed(), 0.0f) << "the sequence has not started";
	EXPECT_TRUE(Marks.IsEmpty());

	// Frame 60 at 30 frames per second is 2.0 s. The clock jumps there, which makes a, b and c due
	// and leaves d at 2.5 s.
	FSequencePlayerTesting::Set(Player, EMovieScenePlayerStatus::Playing, 60, 0.0f, FFrameRate(30, 1));
	Step(0.01f);
	EXPECT_FLOAT_EQ(Runner->Elapsed(), 2.0f);
	EXPECT_EQ(Marks, TArray<FString>({TEXT("a"), TEXT("b"), TEXT("c")}));
	const TArray<FString> Lines = Log.Of(ELogVerbosity::Display);
	ASSERT_FALSE(Lines.IsEmpty());
	EXPECT_TRUE(Lines[0].StartsWith(TEXT("Timed commands clock: sequence 2.0000 s at app "))) << TCHAR_TO_UTF8(*Lines[0]);

	// A paused sequence still leads; frames and sub-frames count at the rate's fraction.
	FSequencePlayerTesting::Set(Player, EMovieScenePlayerStatus::Paused, 71, 0.5f, FFrameRate(30000, 1001));
	Step(0.01f);
	// 71.5 frames x 1001 / 30000 is about 2.3857 s; a rate rounded to 30 would give 2.3833 and
	// fail the tolerance.
	EXPECT_NEAR(Runner->Elapsed(), 71.5 * 1001.0 / 30000.0, 1e-5);
}

TEST_F(FTimedCommandsTest, SlowMotionStretchesGameTimeUntilASequenceWasSeen)
{
	Runs({{1.0f, TEXT("Tesku.Test.Mark slow")}, {3.0f, TEXT("Tesku.Test.Mark real")}});
	ASSERT_TRUE(GEngine->Exec(World, TEXT("slomo 0.25"), *GLog));
	EXPECT_FLOAT_EQ(World->GetWorldSettings()->TimeDilation, 0.25f);
	// Steps of 1/8 s make a game-time step of 1/32 s: exact in binary, so the cue lands on a known step.
	for (int32 Frame = 0; Frame < 31; ++Frame) { Step(0.125f); }
	EXPECT_TRUE(Marks.IsEmpty()) << "under 4 s of real time is under 1 s of game time";
	// The 31 steps so far make 31/32 = 0.96875 s of game time; this one brings it to exactly 1.
	Step(0.125f);
	EXPECT_EQ(Marks, TArray<FString>({TEXT("slow")}));

	// A sequence seen once and stopped: the clock runs on in real seconds.
	ULevelSequencePlayer* Player = PlaceSequence();
	FSequencePlayerTesting::Set(Player, EMovieScenePlayerStatus::Playing, 60, 0.0f, FFrameRate(30, 1));
	Step(0.125f);
	EXPECT_FLOAT_EQ(Runner->Elapsed(), 2.0f);
	Player->Stop();
	// Seven steps of real time take the clock from 2.0 to 2.875 and the eighth to 3.0. Still
	// dilated to a quarter, that second would need 32 steps.
	for (int32 Frame = 0; Frame < 7; ++Frame) { Step(0.125f); }
	EXPECT_EQ(Marks.Num(), 1);
	Step(0.125f);
	EXPECT_EQ(Marks.Last(), TEXT("real"));
	EXPECT_NEAR(MarkTimes.Last(), 3.0f, 1e-3f);
}

TEST_F(FTimedCommandsTest, APlayerRunsTheCommandInItsWorldAndAnotherClockIsOptional)
{
	World->SpawnActor<APlayerController>();
	ATeskuTimedCommands* Timed = Runs({{0.2f, TEXT("Tesku.Test.Mark player")}});
	// Makes sure the runner can find a player; without one the test would only repeat the case of
	// the tests above.
	EXPECT_NE(UGameplayStatics::GetPlayerController(Timed, 0), nullptr);
	Step(0.3f);
	ASSERT_EQ(MarkWorlds.Num(), 1);
	EXPECT_EQ(MarkWorlds[0], World);

	// Told not to follow sequences, a waiting sequence does not hold the clock.
	PlaceSequence();
	Runs({{0.2f, TEXT("Tesku.Test.Mark free")}});
	// Changed after spawning but before the first tick, so the runner has to heed the flag as it
	// ticks.
	Runner->bFollowLevelSequence = false;
	Step(0.3f);
	EXPECT_EQ(Marks.Last(), TEXT("free"));
}
