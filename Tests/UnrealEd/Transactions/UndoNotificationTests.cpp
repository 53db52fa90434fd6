// What the editor hears while a step is undone and redone: which objects announce a change, in
// which order, whether each is alive then and its components take part in the world, and the
// undo and redo results; the same for a step over one actor and over several.
#include "EditorTestSupport.h"

#include "Components/ActorComponent.h"
#include "Editor/TransBuffer.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "GameFramework/WorldSettings.h"
#include "ScopedTransaction.h"
#include "Selection.h"
#include "TeskuTestHelpers.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

namespace UndoNotificationTests
{
	// One step and what is expected around it. Arrange runs outside the step and Change inside it.
	// The texts are compared whole, so line order and the final line break count.
	struct FNotificationCase
	{
		const char* Name;
		TFunction<void()> Arrange;
		TFunction<void()> Change;
		/** What undo announces, then what redo announces. */
		const char* Undone;
		const char* Redone;
		/** The actors' components in the world once the step is undone, and once it is redone. */
		const char* RegisteredBefore;
		const char* RegisteredAfter;
	};

	// Searches by object name and not by label, so Chair is still found once it is labelled "Old".
	// The result is null when the level has no such actor, and the callers use it unchecked, so an
	// actor must have been spawned under that name first.
	AActor* NamedActor(const TCHAR* Name)
	{
		return Cast<AActor>(StaticFindObject(AActor::StaticClass(), GEditor->GetEditorWorldContext().World()->PersistentLevel, Name));
	}

	void Move(const TCHAR* Name, const FVector& Location)
	{
		AActor* Actor = NamedActor(Name);
		// Comes before the move so that the step holds the old location.
		Actor->Modify();
		Actor->SetActorLocation(Location);
	}

	UTransBuffer* Buffer() { return CastChecked<UTransBuffer>(GEditor->Trans); }

	/** Listens to the editor's announcements for as long as it lives, one line each. */
	struct FListener
	{
		// Collects the lines since the last Take. Property changes and the undo and redo results
		// share one text, which shows their order relative to each other.
		FString Heard;
		FDelegateHandle Changed;
		FDelegateHandle Undone;
		FDelegateHandle Redone;

		FListener()
		{
			// The lambdas hold on to this listener's address, so it must stay where it is while
			// registered, and the destructor has to take all three of them off again.
			Changed = FCoreUObjectDelegates::OnObjectPropertyChanged.AddLambda([this](UObject* Object, FPropertyChangedEvent&) {
				Heard += Object->GetName();
				// Asked at the moment of the announcement: an object that the undo of its spawn
				// removes must already count as gone when it is announced.
				if (!IsValid(Object)) { Heard += TEXT(" (gone)"); }
				Heard += TEXT("\n");
			});
			Undone = Buffer()->OnUndo.AddLambda([this](const FText& Title, bool bApplied) { Heard += FString::Printf(TEXT("undo %s: %s\n"), *Title.ToString(), bApplied ? TEXT("applied") : TEXT("dropped")); });
			Redone = Buffer()->OnRedo.AddLambda([this](const FText& Title, bool bApplied) { Heard += FString::Printf(TEXT("redo %s: %s\n"), *Title.ToString(), bApplied ? TEXT("applied") : TEXT("dropped")); });
		}
		~FListener()
		{
			FCoreUObjectDelegates::OnObjectPropertyChanged.Remove(Changed);
			// Fetches the buffer anew, so the editor must still be running with the buffer it had
			// in the constructor.
			Buffer()->OnUndo.Remove(Undone);
			Buffer()->OnRedo.Remove(Redone);
		}
		// Moving the text out leaves Heard empty, so the next call returns only what was announced
		// in between.
		FString Take() { return MoveTemp(Heard); }
	};

	/** Every actor object of the level, live or gone, with whether its components take part in the world. */
	FString Registrations(ULevel* Level)
	{
		TArray<UObject*> Inners;
		GetObjectsWithOuter(Level, Inners, false);
		TArray<FString> Lines;
		for (UObject* Inner : Inners)
		{
			const AActor* Actor = Cast<AActor>(Inner);
			// The level's world settings actor is left out, so the expected texts name only the
			// actors a case spawns.
			if (!Actor || Actor->IsA(AWorldSettings::StaticClass())) { continue; }
			FString Line = Actor->GetName() + (IsValid(Actor) ? TEXT(":") : TEXT(" (gone):"));
			// An actor whose spawn was undone has no components left to list and reads "A
			// (gone):", while a destroyed one keeps its component and reads "Chair (gone):
			// unregistered".
			for (const UActorComponent* Component : Actor->GetComponents()) { Line += Component->IsRegistered() ? TEXT(" registered") : TEXT(" unregistered"); }
			Lines.Add(Line + TEXT("\n"));
		}
		// The lookup by outer gives no fixed order; sorting makes the text comparable with a
		// constant.
		Lines.Sort();
		FString Text;
		for (const FString& Line : Lines) { Text += Line; }
		return Text;
	}
}

using FUndoNotificationTest = FEditorTest;

TEST_F(FUndoNotificationTest, UndoAndRedoAnnounceTheSameObjectsInTheSameOrderWithTheSameResults)
{
	using namespace UndoNotificationTests;
	// In each case undo and redo announce the same objects in the same order. They differ in the
	// closing line and, for spawned and deleted actors, in which objects are gone.
	const TArray<FNotificationCase> Cases = {
		{"move", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3)); }, [] { UndoNotificationTests::Move(TEXT("Chair"), FVector(4, 5, 6)); },
			"Chair\nStaticMeshComponent0\nundo Change: applied\n",
			"Chair\nStaticMeshComponent0\nredo Change: applied\n",
			"Chair: registered\n",
			"Chair: registered\n"},
		{"move three", [] {
			 Spawn(TEXT("A"));
			 Spawn(TEXT("B"), FVector(0, 50, 0));
			 Spawn(TEXT("C"));
		 }, [] {
			 // The moves run C, A, B while the spawns ran A, B, C. The expected announcements
			 // follow the moves, so the level's order cannot pass for the step's.
			 UndoNotificationTests::Move(TEXT("C"), FVector(0, 0, 10));
			 UndoNotificationTests::Move(TEXT("A"), FVector(0, 0, 20));
			 UndoNotificationTests::Move(TEXT("B"), FVector(0, 0, 30));
		 },
			"C\nStaticMeshComponent0\nA\nStaticMeshComponent0\nB\nStaticMeshComponent0\nundo Change: applied\n",
			"C\nStaticMeshComponent0\nA\nStaticMeshComponent0\nB\nStaticMeshComponent0\nredo Change: applied\n",
			"A: registered\nB: registered\nC: registered\n",
			"A: registered\nB: registered\nC: registered\n"},
		{"spawn two", [] { Spawn(TEXT("Table")); }, [] {
			 Spawn(TEXT("A"));
			 Spawn(TEXT("B"), FVector(0, 50, 0));
		 },
			"PersistentLevel\nStaticMeshComponent0 (gone)\nA (gone)\nStaticMeshComponent0 (gone)\nB (gone)\nundo Change: applied\n",
			"PersistentLevel\nStaticMeshComponent0\nA\nStaticMeshComponent0\nB\nredo Change: applied\n",
			"A (gone):\nB (gone):\nTable: registered\n",
			"A: registered\nB: registered\nTable: registered\n"},
		{"delete", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3)); Spawn(TEXT("Lamp")); }, [] { NamedActor(TEXT("Chair"))->Destroy(); },
			"Chair\nStaticMeshComponent0\nPersistentLevel\nundo Change: applied\n",
			"Chair (gone)\nStaticMeshComponent0\nPersistentLevel\nredo Change: applied\n",
			"Chair: registered\nLamp: registered\n",
			"Chair (gone): unregistered\nLamp: registered\n"},
		{"label", [] { Spawn(TEXT("Chair"))->SetActorLabel(TEXT("Old")); }, [] { NamedActor(TEXT("Chair"))->SetActorLabel(TEXT("New chair")); },
			"Chair\nStaticMeshComponent0\nundo Change: applied\n",
			"Chair\nStaticMeshComponent0\nredo Change: applied\n",
			"Chair: registered\n",
			"Chair: registered\n"},
		{"label one, move another and delete a third", [] {
			 Spawn(TEXT("A"));
			 Spawn(TEXT("B"));
			 Spawn(TEXT("C"));
		 }, [] {
			 // Three kinds of change on three actors in one step. The deletion comes last, and
			 // with it PersistentLevel is announced after C and its component.
			 NamedActor(TEXT("B"))->SetActorLabel(TEXT("Bee"));
			 UndoNotificationTests::Move(TEXT("A"), FVector(9, 9, 9));
			 NamedActor(TEXT("C"))->Destroy();
		 },
			"B\nStaticMeshComponent0\nA\nStaticMeshComponent0\nC\nStaticMeshComponent0\nPersistentLevel\nundo Change: applied\n",
			"B\nStaticMeshComponent0\nA\nStaticMeshComponent0\nC (gone)\nStaticMeshComponent0\nPersistentLevel\nredo Change: applied\n",
			"A: registered\nB: registered\nC: registered\n",
			"A: registered\nB: registered\nC (gone): unregistered\n"},
	};

	for (const FNotificationCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Boots the editor again for each case, so actors of an earlier case are not in this level
		// and their names can be used again.
		const TPair<FString, FString> Pictures = ChangeInOneStep(Case.Arrange, Case.Change);
		const FString& Before = Pictures.Key;
		const FString& After = Pictures.Value;
		UWorld* World = EditorWorld();
		// Made only after the step is finished, so it hears nothing of the arranging or of the
		// change itself. It is destroyed at the end of each pass, before the next case boots
		// another editor.
		FListener Listener;
		// The second round undoes from the state the first redo left, so a step that is used up or
		// altered by one pass would show.
		for (int32 Round = 0; Round < 2; ++Round)
		{
			SCOPED_TRACE(Round);
			EXPECT_TRUE(GEditor->UndoTransaction());
			EXPECT_EQ(Utf8(Listener.Take()), Case.Undone);
			EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Before));
			EXPECT_EQ(Utf8(Registrations(World->PersistentLevel)), Case.RegisteredBefore);
			EXPECT_TRUE(GEditor->RedoTransaction());
			EXPECT_EQ(Utf8(Listener.Take()), Case.Redone);
			EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(After));
			EXPECT_EQ(Utf8(Registrations(World->PersistentLevel)), Case.RegisteredAfter);
		}
	}
}
