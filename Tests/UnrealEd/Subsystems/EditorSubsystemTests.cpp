// The editor's subsystems: actors spawned, destroyed, duplicated and moved as undo steps, the
// selection helpers, the worlds, and asset editors recorded; without an editor they fail clearly.
#include "EditorTestSupport.h"

#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Selection.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "Subsystems/UnrealEditorSubsystem.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "UObject/Package.h"

using FEditorSubsystemTest = FEditorTest;

TEST_F(FEditorSubsystemTest, ActorFunctionsAreUndoStepsOfTheirOwn)
{
	UEditorActorSubsystem* Actors = GEditor->GetEditorSubsystem<UEditorActorSubsystem>();
	ASSERT_NE(Actors, nullptr);
	EXPECT_EQ(GEditor->GetEditorSubsystem<UEditorActorSubsystem>(), Actors) << "one per editor";
	UWorld* World = EditorWorld();
	// Taken before any actor is spawned; undoing each step must lead back to exactly this picture.
	const FString Empty = PictureOfLevel(World);

	AActor* Chair = Actors->SpawnActorFromClass(AStaticMeshActor::StaticClass(), FVector(1, 2, 3));
	ASSERT_NE(Chair, nullptr);
	EXPECT_TRUE(Chair->GetActorLocation().Equals(FVector(1, 2, 3)));
	// The vector is an offset from the original, not a position: (1, 2, 3) + (100, 0, 0) gives the
	// (101, 2, 3) checked below.
	AActor* Copy = Actors->DuplicateActor(Chair, nullptr, FVector(100, 0, 0));
	ASSERT_NE(Copy, nullptr);
	EXPECT_NE(Copy, Chair);
	EXPECT_TRUE(Copy->GetActorLocation().Equals(FVector(101, 2, 3)));
	// The root component must belong to the copy. If it still pointed at Chair, moving or deleting
	// one actor would affect the other.
	EXPECT_EQ(Copy->GetRootComponent()->GetOwner(), Copy);
	EXPECT_TRUE(Actors->SetActorTransform(Chair, FTransform(FVector(0, 0, 50))));
	Actors->SetSelectedLevelActors({Chair, Copy});
	EXPECT_EQ(Actors->GetSelectedLevelActors(), TArray<AActor*>({Chair, Copy}));
	EXPECT_TRUE(Actors->DestroyActor(Chair));
	EXPECT_EQ(Actors->GetSelectedLevelActors(), TArray<AActor*>({Copy})) << "a destroyed actor leaves the selection";
	EXPECT_EQ(Actors->GetAllLevelActors(), TArray<AActor*>({Copy}));
	// Chair is already destroyed, so the whole call is refused: Copy stays and no further undo
	// step is made.
	EXPECT_FALSE(Actors->DestroyActors({Copy, Chair})) << "all or nothing";
	EXPECT_TRUE(IsValid(Copy));

	TArray<FString> Titles;
	for (int32 Index = 0; Index < GEditor->Trans->GetQueueLength(); ++Index) { Titles.Add(GEditor->Trans->GetTransaction(Index)->GetTitle().ToString()); }
	// Oldest first, one title per successful change. The selection calls and the refused
	// DestroyActors add no entry.
	EXPECT_EQ(Titles, TArray<FString>({TEXT("Spawn Actor"), TEXT("Duplicate Actors"), TEXT("Set Actor Transform"), TEXT("Delete Actors")}));
	// UndoTransaction returns false once nothing is left to undo, which ends the loop.
	while (GEditor->UndoTransaction()) {}
	Actors->ClearActorSelectionSet();
	EXPECT_EQ(Utf8(PictureOfLevel(World)), Utf8(Empty));
}

TEST_F(FEditorSubsystemTest, WorldsAndAssetEditors)
{
	UUnrealEditorSubsystem* Editor = GEditor->GetEditorSubsystem<UUnrealEditorSubsystem>();
	ASSERT_NE(Editor, nullptr);
	EXPECT_EQ(Editor->GetEditorWorld(), EditorWorld());
	// The game world exists only during a play session, and none was started here.
	EXPECT_EQ(Editor->GetGameWorld(), nullptr);

	UAssetEditorSubsystem* AssetEditors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
	ASSERT_NE(AssetEditors, nullptr);
	UPackage* Package = CreatePackage(TEXT("/Game/Props/Chair"));
	UObject* Asset = NewObject<AStaticMeshActor>(Package, TEXT("Chair"));
	TArray<UObject*> Opened;
	AssetEditors->OnAssetEditorOpened().AddLambda([&Opened](UObject* Object) { Opened.Add(Object); });
	EXPECT_TRUE(AssetEditors->OpenEditorForAsset(Asset));
	// Opening the same asset again raises the event a second time but adds no second entry: Opened
	// holds two, the edited assets one.
	EXPECT_TRUE(AssetEditors->OpenEditorForAsset(Asset));
	EXPECT_FALSE(AssetEditors->OpenEditorForAsset(nullptr));
	EXPECT_EQ(Opened, TArray<UObject*>({Asset, Asset}));
	EXPECT_EQ(AssetEditors->GetAllEditedAssets(), TArray<UObject*>({Asset}));
	// Returns the number of editors closed, which is 1 despite the two openings.
	EXPECT_EQ(AssetEditors->CloseAllEditorsForAsset(Asset), 1);
	EXPECT_FALSE(AssetEditors->IsAssetEditorOpen(Asset));
}

TEST_F(FEditorSubsystemTest, WithoutAnEditorActorFunctionsFailClearly)
{
	// A commandlet boot leaves GEditor null, so the subsystem is made directly with NewObject;
	// there is no editor to ask for it.
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	ASSERT_EQ(GEditor, nullptr);
	UEditorActorSubsystem* Actors = NewObject<UEditorActorSubsystem>();
	// Capturing starts after the boot, so the count below covers only the two calls that follow.
	FLogCapture Log;
	EXPECT_EQ(Actors->SpawnActorFromClass(AStaticMeshActor::StaticClass(), FVector::ZeroVector), nullptr);
	EXPECT_TRUE(Actors->GetAllLevelActors().IsEmpty());
	EXPECT_TRUE(Log.Contains(TEXT("there is no editor")));
	// One error from each call: the spawn returns null, the listing returns an empty array, and
	// neither fails silently.
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 2);
}
