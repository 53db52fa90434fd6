// Play sessions: requested, started on the next editor tick in a copy of the editor world, ended
// on request, with their events; and the editor's timers ticked by the engine loop.
#include "EditorTestSupport.h"

#include "Editor/Transactor.h"
#include "EditorDelegates.h"
#include "Engine/Level.h"
#include "LevelEditorSubsystem.h"
#include "LevelEditorViewport.h"
#include "Subsystems/UnrealEditorSubsystem.h"
#include "Testing/EngineLoopTesting.h"
#include "TimerManager.h"
#include "UObject/Package.h"

namespace
{
	/** Records the play events in the order raised, with their simulate flag. */
	struct FPlayEventLog
	{
		// Entries are the event name plus its flag, such as "BeginPIE(simulate)", so one array
		// comparison checks order and mode together.
		TArray<FString> Events;
		// Holds one handle per Add call, in call order. The destructor relies on that order to
		// match each handle to its delegate.
		TArray<FDelegateHandle> Handles;

		// Subscribes at once, so a log only holds what is raised after its own construction. Tests
		// use the place of its declaration to choose which session they listen to.
		FPlayEventLog()
		{
			Add(FEditorDelegates::PreBeginPIE, TEXT("PreBeginPIE"));
			Add(FEditorDelegates::BeginPIE, TEXT("BeginPIE"));
			Add(FEditorDelegates::PostPIEStarted, TEXT("PostPIEStarted"));
			Add(FEditorDelegates::PrePIEEnded, TEXT("PrePIEEnded"));
			Add(FEditorDelegates::EndPIE, TEXT("EndPIE"));
		}
		~FPlayEventLog()
		{
			// This order must stay the same as the Add calls in the constructor: Handles[1] comes
			// from BeginPIE and is removed from All[1]. An event added in one place and not the
			// other would shift the pairs, and a lambda left bound would write into a destroyed
			// log.
			TMulticastDelegate<void(const bool)>* All[] = {&FEditorDelegates::PreBeginPIE, &FEditorDelegates::BeginPIE,
				&FEditorDelegates::PostPIEStarted, &FEditorDelegates::PrePIEEnded, &FEditorDelegates::EndPIE};
			for (int32 Index = 0; Index < Handles.Num(); ++Index) { All[Index]->Remove(Handles[Index]); }
		}
		// Each event needs its own call, because the delegates pass a flag but not which event was
		// raised.
		void Add(TMulticastDelegate<void(const bool)>& Event, const TCHAR* Name)
		{
			const FString EventName = Name;
			// The lambda holds the address of this log, so a log must stay where it was built
			// until its destructor has run. The name is captured by value because the local ends
			// with this call.
			Handles.Add(Event.AddLambda([this, EventName](const bool bSimulating)
			{
				Events.Add(EventName + (bSimulating ? TEXT("(simulate)") : TEXT("(play)")));
			}));
		}
	};

	// Reads GEditor on each call instead of caching the subsystem, so it follows an editor that
	// was shut down and booted again. It needs a live editor, since GEditor is dereferenced
	// unchecked.
	ULevelEditorSubsystem* LevelEditor() { return GEditor->GetEditorSubsystem<ULevelEditorSubsystem>(); }
}

using FPlaySessionTest = FEditorTest;

TEST_F(FPlaySessionTest, PlayStartsOnTheNextTickInACopyAndEndsOnRequest)
{
	AActor* Chair = Spawn(TEXT("Chair"), FVector(100.0, 0.0, 0.0));
	Chair->SetActorLabel(TEXT("Chair"));
	// Both baselines are taken after the spawn and the label, so those edits belong to the
	// expected state and only the effects of play could make the comparisons at the end differ.
	const FString EditorPicture = PictureOfLevel(EditorWorld());
	const int32 UndoSteps = GEditor->Trans->GetQueueLength();
	FPlayEventLog Log;

	ASSERT_NE(LevelEditor(), nullptr);
	LevelEditor()->EditorRequestBeginPlay();
	// The request and the session are separate states: queued but not in progress here, then the
	// reverse after one pump.
	EXPECT_TRUE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_TRUE(Log.Events.IsEmpty()) << "a request starts on the editor's next tick";

	// One engine loop pass is enough to take the request all the way to a started session, with
	// the three start events raised inside it.
	UE::Testing::PumpOnce();
	ASSERT_TRUE(GEditor->IsPlaySessionInProgress());
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_TRUE(LevelEditor()->IsInPlayInEditor());
	EXPECT_EQ(Log.Events, TArray<FString>({TEXT("PreBeginPIE(play)"), TEXT("BeginPIE(play)"), TEXT("PostPIEStarted(play)")}));

	// The pointer is kept because GEditor->PlayWorld goes back to null when the session ends, and
	// the test still asks about this world afterwards.
	UWorld* Play = GEditor->PlayWorld;
	EXPECT_NE(Play, EditorWorld());
	EXPECT_EQ(Play->WorldType, EWorldType::PIE);
	EXPECT_TRUE(Play->HasBegunPlay());
	EXPECT_EQ(GEditor->GetWorldOfType(EWorldType::PIE), Play);
	EXPECT_EQ(GEditor->GetEditorSubsystem<UUnrealEditorSubsystem>()->GetGameWorld(), Play);
	EXPECT_EQ(GEditor->GetEditorSubsystem<UUnrealEditorSubsystem>()->GetEditorWorld(), EditorWorld());
	const FWorldContext* Context = GEditor->GetWorldContextFromWorld(Play);
	ASSERT_NE(Context, nullptr);
	EXPECT_EQ(Context->WorldType, EWorldType::PIE);
	// The first session has instance 0, and the same number appears in the package prefix
	// UEDPIE_0_ checked below.
	EXPECT_EQ(Context->PIEInstance, 0);
	EXPECT_TRUE(Play->GetOutermost()->GetName().StartsWith(TEXT("/Temp/UEDPIE_0_")));
	ASSERT_NE(GCurrentLevelEditingViewportClient, nullptr);
	EXPECT_EQ(GCurrentLevelEditingViewportClient->GetWorld(), Play) << "the level viewport shows the session";

	// The copy holds the level's actors as their own objects.
	AActor* PlayChair = nullptr;
	for (AActor* Actor : Play->PersistentLevel->Actors)
	{
		// Slots in the level's actor array can be null, hence the check before the label is read.
		// The label survives the copy, which is what lets the test find the counterpart of Chair.
		if (Actor && Actor->GetActorLabel() == TEXT("Chair")) { PlayChair = Actor; }
	}
	ASSERT_NE(PlayChair, nullptr);
	EXPECT_NE(PlayChair, Chair);
	EXPECT_EQ(PlayChair->GetWorld(), Play);
	EXPECT_EQ(PlayChair->GetActorLocation(), FVector(100.0, 0.0, 0.0));
	// Moves the copy only. If both worlds shared the actor, Chair would move too and the picture
	// of the editor world at the end would differ.
	PlayChair->SetActorLocation(FVector(0.0, 500.0, 0.0));
	// Only growth is checked, as the length of a tick is not fixed.
	const double Before = Play->GetTimeSeconds();
	UE::Testing::PumpOnce();
	EXPECT_GT(Play->GetTimeSeconds(), Before) << "the play world ticks with the editor";

	LevelEditor()->EditorRequestEndPlay();
	EXPECT_TRUE(GEditor->IsPlaySessionInProgress()) << "the end comes on the next tick";
	UE::Testing::PumpOnce();
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_EQ(GEditor->PlayWorld, nullptr);
	EXPECT_FALSE(LevelEditor()->IsInPlayInEditor());
	EXPECT_EQ(GEditor->GetWorldOfType(EWorldType::PIE), nullptr);
	EXPECT_FALSE(IsValid(Play));
	EXPECT_EQ(GCurrentLevelEditingViewportClient->GetWorld(), EditorWorld());
	// Three start events plus two end events. The count also shows that the extra tick in the
	// middle raised none.
	EXPECT_EQ(Log.Events.Num(), 5);
	EXPECT_EQ(Log.Events[3], TEXT("PrePIEEnded(play)"));
	EXPECT_EQ(Log.Events[4], TEXT("EndPIE(play)"));

	EXPECT_EQ(PictureOfLevel(EditorWorld()), EditorPicture) << "play leaves the editor world as it was";
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), UndoSteps) << "play is not undoable";
}

TEST_F(FPlaySessionTest, SimulateIsASessionButNotPlayInEditor)
{
	FPlayEventLog Log;
	// Goes through the same queue as play, so a pump is needed before the session exists.
	LevelEditor()->EditorPlaySimulate();
	UE::Testing::PumpOnce();
	EXPECT_TRUE(GEditor->IsPlaySessionInProgress());
	EXPECT_TRUE(GEditor->bIsSimulatingInEditor);
	// IsInPlayInEditor is narrower than IsPlaySessionInProgress: code that must hold off during
	// both modes has to ask the latter.
	EXPECT_FALSE(LevelEditor()->IsInPlayInEditor());
	EXPECT_EQ(Log.Events[0], TEXT("PreBeginPIE(simulate)"));
	GEditor->RequestEndPlayMap();
	UE::Testing::PumpOnce();
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_FALSE(GEditor->bIsSimulatingInEditor);
	EXPECT_EQ(Log.Events.Last(), TEXT("EndPIE(simulate)"));
}

TEST_F(FPlaySessionTest, RequestsWhilePlayingAndEndsBeforeStartingAreDropped)
{
	LevelEditor()->EditorRequestBeginPlay();
	UE::Testing::PumpOnce();
	UWorld* First = GEditor->PlayWorld;
	ASSERT_NE(First, nullptr);
	// This request is made during a session. The pump after it gives it the chance to start, and
	// the checks show that it neither replaced the world nor stayed queued for later.
	LevelEditor()->EditorRequestBeginPlay();
	UE::Testing::PumpOnce();
	EXPECT_EQ(GEditor->PlayWorld, First) << "one session at a time";
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	// Ends the session directly, without a pump, so the log declared next hears nothing of the
	// first session.
	GEditor->EndPlayMap();

	// Stop before the queued request started: nothing starts.
	FPlayEventLog Log;
	LevelEditor()->EditorRequestBeginPlay();
	LevelEditor()->EditorRequestEndPlay();
	// The end request withdraws the queued start immediately, before any tick. The pump that
	// follows shows that nothing was left to start.
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	UE::Testing::PumpOnce();
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_TRUE(Log.Events.IsEmpty());

	// A second session gets a world of its own.
	LevelEditor()->EditorRequestBeginPlay();
	UE::Testing::PumpOnce();
	ASSERT_NE(GEditor->PlayWorld, nullptr);
	EXPECT_NE(GEditor->PlayWorld, First);
}

TEST_F(FPlaySessionTest, ShuttingTheEditorDownEndsTheSession)
{
	FPlayEventLog Log;
	LevelEditor()->EditorRequestBeginPlay();
	UE::Testing::PumpOnce();
	UWorld* Play = GEditor->PlayWorld;
	// No end is requested first, so the shutdown itself has to end the session. The log is still
	// subscribed and shows that the end event is raised on this path too.
	UE::Editor::Shutdown();
	EXPECT_FALSE(IsValid(Play));
	EXPECT_EQ(Log.Events.Last(), TEXT("EndPIE(play)"));
	// Boots an editor again, since the shutdown above took down the one the test began with.
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
}

TEST_F(FPlaySessionTest, EditorTimersRunWithTheEngineLoop)
{
	// Both counters are captured by reference, so they have to outlive the timers' calls; the test
	// therefore waits for the delayed one before it returns.
	int32 NextTick = 0;
	int32 Delayed = 0;
	GEditor->GetTimerManager()->SetTimerForNextTick([&]() { ++NextTick; });
	FTimerHandle Handle;
	GEditor->GetTimerManager()->SetTimer(Handle, [&]() { ++Delayed; }, 0.05f);
	EXPECT_EQ(NextTick, 0);
	UE::Testing::PumpOnce();
	EXPECT_EQ(NextTick, 1);
	// Waits for the count and not for a set number of ticks, because how many passes fit into the
	// delay depends on the machine.
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return Delayed == 1; }, 30.0));
	// Checked again after the extra passes: a next-tick timer fires once and does not repeat.
	EXPECT_EQ(NextTick, 1);
}
