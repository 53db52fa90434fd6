// Transactions and undo: every kind of level change comes back exactly, one step per outermost
// transaction; steps that could only be applied to something else are dropped.
#include "EditorTestSupport.h"

#include "Editor/Transaction.h"
#include "Editor/TransBuffer.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "Selection.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// A row of the table in the first test. ChangeInOneStep gets both functions, which share no
	// pointers: Change finds by name whatever Arrange spawned.
	struct FUndoCase
	{
		const char* Name;
		/** What the level holds before the step. */
		TFunction<void()> Arrange;
		/** The change made inside the transaction. */
		TFunction<void()> Change;
	};

	// Searches by object name, not by label, directly inside the persistent level of the editor's
	// world. An actor spawned as "Chair" is therefore still found as "Chair" after SetActorLabel.
	// The result is null when nothing has the name, so callers that use it at once rely on an
	// earlier Spawn.
	AActor* FindActor(const TCHAR* Name)
	{
		return Cast<AActor>(StaticFindObject(AActor::StaticClass(), GEditor->GetEditorWorldContext().World()->PersistentLevel, Name));
	}
}

using FUndoTest = FEditorTest;

TEST_F(FUndoTest, EveryKindOfChangeIsUndoneAndRedoneExactly)
{
	const TArray<FUndoCase> Cases = {
		{"spawn", [] {}, [] { Spawn(TEXT("Chair"), FVector(100, 0, 0)); }},
		{"spawn three", [] { Spawn(TEXT("Table")); }, [] {
			 Spawn(TEXT("A"));
			 Spawn(TEXT("B"), FVector(0, 50, 0));
			 Spawn(TEXT("C"));
		 }},
		{"destroy", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3)); Spawn(TEXT("Lamp")); }, [] { FindActor(TEXT("Chair"))->Destroy(); }},
		{"destroy a parent", [] {
			 Spawn(TEXT("Parent"), FVector(10, 0, 0));
			 // KeepWorldTransform leaves the child at X = 20, which is an offset of 10 from the
			 // parent. Destroying the parent breaks that link, so undo has an attachment to
			 // restore besides the actor itself.
			 Spawn(TEXT("Child"), FVector(20, 0, 0))->AttachToActor(FindActor(TEXT("Parent")), FAttachmentTransformRules::KeepWorldTransform);
		 }, [] { FindActor(TEXT("Parent"))->Destroy(); }},
		{"move", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3)); }, [] {
			 AActor* Chair = FindActor(TEXT("Chair"));
			 // Modify has to come before the move, because it saves the state that undo returns
			 // to. Called afterwards it would save (400, 500, 600), and undo would leave the chair
			 // there.
			 Chair->Modify();
			 Chair->SetActorLocation(FVector(400, 500, 600));
		 }},
		{"move a parent", [] {
			 Spawn(TEXT("Parent"));
			 Spawn(TEXT("Child"), FVector(50, 0, 0))->AttachToActor(FindActor(TEXT("Parent")), FAttachmentTransformRules::KeepWorldTransform);
		 }, [] {
			 AActor* Parent = FindActor(TEXT("Parent"));
			 // Only the parent is recorded. The attached child follows by its relative offset,
			 // which the move leaves alone, so its world position must come back with the
			 // parent's.
			 Parent->Modify();
			 Parent->SetActorLocation(FVector(0, 0, 300));
		 }},
		{"attach", [] { Spawn(TEXT("Parent")); Spawn(TEXT("Child"), FVector(5, 5, 5)); }, [] {
			 FindActor(TEXT("Child"))->AttachToActor(FindActor(TEXT("Parent")), FAttachmentTransformRules::KeepWorldTransform);
		 }},
		{"detach", [] {
			 Spawn(TEXT("Parent"));
			 Spawn(TEXT("Child"), FVector(5, 5, 5))->AttachToActor(FindActor(TEXT("Parent")), FAttachmentTransformRules::KeepWorldTransform);
		 }, [] { FindActor(TEXT("Child"))->DetachFromActor(FDetachmentTransformRules::KeepWorldTransform); }},
		{"label", [] { Spawn(TEXT("Chair"))->SetActorLabel(TEXT("Old")); }, [] { FindActor(TEXT("Chair"))->SetActorLabel(TEXT("New chair")); }},
		{"folder", [] { Spawn(TEXT("Chair")); }, [] { FindActor(TEXT("Chair"))->SetFolderPath(TEXT("Props/Seats")); }},
		{"select", [] { Spawn(TEXT("A")); Spawn(TEXT("B")); }, [] {
			 // Selected in the reverse of the order in which the actors were spawned.
			 GEditor->SelectActor(FindActor(TEXT("B")), true, true);
			 GEditor->SelectActor(FindActor(TEXT("A")), true, true);
		 }},
		{"select none", [] {
			 Spawn(TEXT("A"));
			 GEditor->SelectActor(FindActor(TEXT("A")), true, true);
		 }, [] { GEditor->SelectNone(true, true); }},
		{"label and move in one", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3))->SetActorLabel(TEXT("Old")); }, [] {
			 AActor* Chair = FindActor(TEXT("Chair"));
			 Chair->SetActorLabel(TEXT("A much longer label"));
			 // SetActorLabel needs no Modify from its caller, as the "label" case shows. This call
			 // therefore finds an actor that has already changed in the same step, and undo must
			 // still return to the label "Old", not to the longer one.
			 Chair->Modify();
			 Chair->SetActorLocation(FVector(4, 5, 6));
		 }},
		{"label and destroy in one", [] { Spawn(TEXT("Chair"), FVector(1, 2, 3))->SetActorLabel(TEXT("Old")); }, [] {
			 AActor* Chair = FindActor(TEXT("Chair"));
			 Chair->SetActorLabel(TEXT("New chair"));
			 Chair->Modify();
			 Chair->SetActorLocation(FVector(4, 5, 6));
			 // Undo must revive the chair as it was before the whole step, labelled "Old" at (1,
			 // 2, 3), and not as it was at the moment it was destroyed.
			 Chair->Destroy();
		 }},
		{"spawn, select, label and move in one", [] {}, [] {
			 AActor* Actor = Spawn(TEXT("Chair"));
			 // The actor did not exist before the step, so undo has to remove it along with its
			 // selection. Redo has to bring it back selected, labelled "Seat" and at (7, 8, 9).
			 GEditor->SelectActor(Actor, true, true);
			 Actor->SetActorLabel(TEXT("Seat"));
			 Actor->Modify();
			 Actor->SetActorLocation(FVector(7, 8, 9));
		 }},
	};

	for (const FUndoCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Key is the picture of the level before the change and Value the one after it. Comparing
		// pictures instead of actor pointers lets the checks hold even if undo or redo brings an
		// actor back as another object.
		const TPair<FString, FString> Pictures = ChangeInOneStep(Case.Arrange, Case.Change);
		const FString& Before = Pictures.Key;
		const FString& After = Pictures.Value;
		UWorld* World = EditorWorld();
		// Guards the checks below: if the pictures were equal, an undo that did nothing would pass
		// them.
		ASSERT_NE(Utf8(Before), Utf8(After)) << "the change changed nothing";
		// Exactly one step per case, so each case has to start from an empty history and its
		// arranging must leave no step behind.
		ASSERT_EQ(GEditor->Trans->GetQueueLength(), 1);

		EXPECT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Before));
		EXPECT_TRUE(GEditor->RedoTransaction());
		EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(After));
		// Garbage collection in between keeps what undo can bring back.
		CollectGarbage(RF_NoFlags);
		EXPECT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Before));
		// RF_NoFlags means that no object is kept on account of its flags. Here the change is
		// undone, so a spawned actor depends on the step that can redo it. The collection above
		// ran with the change in force and puts a destroyed actor to the same test.
		CollectGarbage(RF_NoFlags);
		EXPECT_TRUE(GEditor->RedoTransaction());
		EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(After));
	}
}

TEST_F(FUndoTest, OneStepPerOutermostTransactionAndNoneForAnEmptyOne)
{
	UWorld* World = EditorWorld();
	{
		// The transaction closes when this object leaves its scope, so the braces must end before
		// the queue is checked.
		FScopedTransaction Empty(FText::FromString(TEXT("Nothing")));
	}
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 0) << "an empty transaction leaves no step";
	EXPECT_FALSE(GEditor->UndoTransaction());

	const FString Before = PictureOfLevel(World);
	{
		FScopedTransaction Outer(TEXT("Test"), FText::FromString(TEXT("Outer")), nullptr);
		Spawn(TEXT("A"));
		{
			// A transaction opened inside another adds no step of its own. B is recorded in the
			// outer step, and the title "Inner" appears in neither of the two steps checked below.
			FScopedTransaction Inner(FText::FromString(TEXT("Inner")));
			Spawn(TEXT("B"));
			EXPECT_TRUE(GEditor->IsTransactionActive());
		}
		EXPECT_TRUE(GEditor->IsTransactionActive()) << "the inner end leaves the outer open";
		Spawn(TEXT("C"));
	}
	EXPECT_FALSE(GEditor->IsTransactionActive());
	// GUndo is the transaction now recording. If it were still set here, later changes would go on
	// being recorded.
	EXPECT_EQ(GUndo, nullptr);
	{
		FScopedTransaction Second(FText::FromString(TEXT("Second")));
		FindActor(TEXT("A"))->SetActorLabel(TEXT("First"));
	}
	ASSERT_EQ(GEditor->Trans->GetQueueLength(), 2);
	EXPECT_EQ(Utf8(GEditor->Trans->GetTransaction(0)->GetTitle().ToString()), "Outer");
	EXPECT_EQ(Utf8(GEditor->Trans->GetTransaction(0)->GetContext()), "Test");
	EXPECT_EQ(Utf8(GEditor->Trans->GetTransaction(1)->GetTitle().ToString()), "Second");

	EXPECT_TRUE(GEditor->UndoTransaction());
	// This counts the steps already undone, not those left to undo: 1 of 2 here, and 2 after the
	// next undo.
	EXPECT_EQ(GEditor->Trans->GetUndoCount(), 1);
	EXPECT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Before)) << "one undo takes back all three spawns";
	EXPECT_FALSE(GEditor->UndoTransaction()) << "nothing older";

	// A new step replaces what could have been redone; an empty one does not.
	{
		FScopedTransaction Empty(FText::FromString(TEXT("Nothing")));
	}
	EXPECT_EQ(GEditor->Trans->GetUndoCount(), 2);
	{
		FScopedTransaction Third(FText::FromString(TEXT("Third")));
		Spawn(TEXT("D"));
	}
	// The queue held "Outer" and "Second", both undone. "Third" discards the two and stands alone,
	// so the length is 1 and not 3, and nothing is left to redo.
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 1);
	EXPECT_FALSE(GEditor->RedoTransaction());
}

TEST_F(FUndoTest, ACancelledTransactionTakesItsChangesBackAndLeavesNoStep)
{
	UWorld* World = EditorWorld();
	// Spawned outside any transaction, so the chair at (1, 1, 1) is part of the state the cancel
	// must return to.
	Spawn(TEXT("Chair"), FVector(1, 1, 1));
	const FString Before = PictureOfLevel(World);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Cancelled")));
		Spawn(TEXT("Lamp"));
		FindActor(TEXT("Chair"))->Modify();
		FindActor(TEXT("Chair"))->SetActorLocation(FVector(9, 9, 9));
		// Cancel ends the transaction here and not at the closing brace: the two checks that
		// follow still run inside the scope. The destructor must then not end it a second time.
		Transaction.Cancel();
		EXPECT_FALSE(Transaction.IsOutstanding());
		EXPECT_EQ(GUndo, nullptr);
	}
	EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Before));
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 0);
}

TEST_F(FUndoTest, HiddenActorsAreSelectedOnlyWhenForced)
{
	AActor* Hidden = Spawn(TEXT("Hidden"));
	Hidden->SetIsTemporarilyHiddenInEditor(true);
	int32 Changes = 0;
	// The event is static and the lambda holds a local by reference, so the handler must be
	// removed before the test returns. Otherwise a later selection change would write to a
	// variable that is gone.
	const FDelegateHandle Handle = USelection::SelectionChangedEvent.AddLambda([&Changes](UObject*) { ++Changes; });
	GEditor->SelectActor(Hidden, true, true);
	EXPECT_EQ(GEditor->GetSelectedActorCount(), 0);
	EXPECT_EQ(Changes, 0);
	// The fourth argument selects the actor even though it is hidden. The refused call above sent
	// no event, so the count goes from 0 to 1 here.
	GEditor->SelectActor(Hidden, true, true, true);
	EXPECT_EQ(GEditor->GetSelectedActorCount(), 1);
	EXPECT_EQ(Changes, 1);

	AActor* Second = Spawn(TEXT("Second"));
	GEditor->SelectActor(Second, true, false);
	TArray<AActor*> Selected;
	GEditor->GetSelectedActors()->GetSelectedObjects(Selected);
	EXPECT_EQ(Selected, TArray<AActor*>({Hidden, Second})) << "in the order they were selected";
	EXPECT_EQ(Changes, 1) << "no event without bNotify";
	// Sends the event that the quiet call left out, so a caller can select several actors with
	// bNotify off and report them once.
	GEditor->NoteSelectionChange();
	EXPECT_EQ(Changes, 2);
	USelection::SelectionChangedEvent.Remove(Handle);
}

TEST_F(FUndoTest, AStepWhosePackageWasDeletedOrReplacedIsDroppedWithAWarning)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(UPackage*)> Break;
	};
	const TArray<FCase> Cases = {
		{"unloaded", [](UPackage* Package) { UE::Testing::UnloadPackages({Package}); }},
		{"replaced by a new package of the name", [](UPackage* Package) {
			 // Moving the old package to another name frees the first one, so CreatePackage makes
			 // a new package instead of returning the old. A search by name then finds a package,
			 // but not the one the step recorded.
			 Package->Rename(TEXT("/Temp/Gone"), nullptr, REN_DoNotDirty);
			 CreatePackage(TEXT("/Game/Maps/Other"));
		 }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Each case gets a freshly booted editor, and the loop ends with a shutdown and an unload.
		// The second case must meet neither the history of the first nor its package, which has
		// the same name.
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		UWorld* Other = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Other")), false);
		ASSERT_NE(Other, nullptr);
		{
			FScopedTransaction Kept(FText::FromString(TEXT("In the editor's map")));
			Spawn(TEXT("Kept"));
		}
		{
			FScopedTransaction Lost(FText::FromString(TEXT("In the other map")));
			Other->SpawnActor<AStaticMeshActor>();
		}
		Case.Break(Other->GetPackage());

		// The capture starts after the package is broken, so the single warning counted below
		// comes from the undo.
		FLogCapture Log;
		// A call that drops a step returns false and does not go on to the older one. The queue
		// shrinks from 2 to 1, and it takes a second call to undo "Kept".
		EXPECT_FALSE(GEditor->UndoTransaction());
		EXPECT_TRUE(Log.Contains(TEXT("In the other map"))) << "the warning names the step";
		EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1);
		EXPECT_EQ(GEditor->Trans->GetQueueLength(), 1);
		EXPECT_TRUE(GEditor->UndoTransaction()) << "older steps still undo";
		// IsValid is false for null as well as for a destroyed object, so it does not matter
		// whether the name can still be found.
		EXPECT_FALSE(IsValid(FindActor(TEXT("Kept"))));
		UE::Editor::Shutdown();
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FUndoTest, AnObjectDeletedOutsideTheHistoryIsNotBroughtBack)
{
	AActor* Chair = Spawn(TEXT("Chair"));
	{
		FScopedTransaction Move(FText::FromString(TEXT("Move")));
		Chair->Modify();
		Chair->SetActorLocation(FVector(5, 0, 0));
	}
	// Destroyed without a transaction: undo of the move must not revive it.
	Chair->Destroy();
	FLogCapture Log;
	EXPECT_FALSE(GEditor->UndoTransaction());
	// Destroy only marks the object, and garbage collection frees it later. The test runs no
	// collection, so the old pointer can still be examined.
	EXPECT_FALSE(IsValid(Chair));
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 0);
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1);
}

TEST_F(FUndoTest, TheActorListComesBackAroundChangesMadeOutsideTheHistory)
{
	Spawn(TEXT("First"));
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Spawn")));
		Spawn(TEXT("Second"));
	}
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Destroy")));
		FindActor(TEXT("First"))->Destroy();
	}
	// An actor placed outside any transaction shifts the list the steps recorded.
	Spawn(TEXT("Outside"));
	// The list starts as WorldSettings, Second, Outside. The first undo puts First back in its old
	// place ahead of Outside, and the second removes Second. Outside belongs to neither step and
	// must stay.
	ASSERT_TRUE(GEditor->UndoTransaction());
	ASSERT_TRUE(GEditor->UndoTransaction());
	TArray<FString> Names;
	// Every entry is dereferenced, so undo and redo may leave no null slot in the list.
	for (const AActor* Actor : EditorWorld()->PersistentLevel->Actors) { Names.Add(Actor->GetName()); }
	EXPECT_EQ(Names, TArray<FString>({TEXT("WorldSettings"), TEXT("First"), TEXT("Outside")})) << "each step takes back only its own actors";
	// Redo goes forward again: Second returns, then First is destroyed. Second must land before
	// Outside, although Outside was already in the list.
	ASSERT_TRUE(GEditor->RedoTransaction());
	ASSERT_TRUE(GEditor->RedoTransaction());
	Names.Reset();
	for (const AActor* Actor : EditorWorld()->PersistentLevel->Actors) { Names.Add(Actor->GetName()); }
	EXPECT_EQ(Names, TArray<FString>({TEXT("WorldSettings"), TEXT("Second"), TEXT("Outside")}));
}

TEST_F(FUndoTest, AStepKeepsOnlyTheChangeOfTheActorList)
{
	// The crates are spawned outside any transaction, so they fill the level's list without
	// belonging to the step that is measured.
	for (int32 Index = 0; Index < 200; ++Index) { Spawn(*FString::Printf(TEXT("Crate%d"), Index)); }
	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("Spawn")));
		Spawn(TEXT("Chair"));
	}
	// Steps are numbered from the oldest, so the newest is at the queue length minus one.
	const FTransaction* Step = GEditor->Trans->GetTransaction(GEditor->Trans->GetQueueLength() - 1);
	ASSERT_NE(Step, nullptr);
	EXPECT_LT(Step->GetStoredBytes(), 4096) << "a spawn into a full level does not copy the level's list";
}
