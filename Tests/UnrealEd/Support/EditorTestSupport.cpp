/*
 * Boots a headless editor around each test and gives the editor suites their means of comparing
 * levels. SetUp and TearDown nest: the base fixture is set up before the editor starts and torn
 * down after it has shut down. ChangeInOneStep boots again, arranges the level, pictures it, makes
 * the change inside one transaction and pictures it a second time. Spawn and the pictures reach
 * the world and the selection through GEditor, so they need a booted editor.
 */
#include "EditorTestSupport.h"

#include "Components/ActorComponent.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "ScopedTransaction.h"
#include "Selection.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/UObjectHash.h"

void FEditorTest::SetUp()
{
	FPackageProjectTest::SetUp();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
}

void FEditorTest::TearDown()
{
	UE::Editor::Shutdown();
	FPackageProjectTest::TearDown();
}

AActor* FEditorTest::Spawn(const TCHAR* Name, const FVector& Location)
{
	FActorSpawnParameters Params;
	Params.Name = FName(Name);
	return EditorWorld()->SpawnActor<AStaticMeshActor>(Location, FRotator::ZeroRotator, Params);
}

TPair<FString, FString> FEditorTest::ChangeInOneStep(TFunctionRef<void()> Arrange, TFunctionRef<void()> Change)
{
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	Arrange();
	// Taken after Arrange and before the transaction opens, so what Arrange does belongs to the
	// starting state.
	const FString Before = PictureOfLevel(EditorWorld());
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Change")));
		Change();
	}
	return TPair<FString, FString>(Before, PictureOfLevel(EditorWorld()));
}

FString FEditorTest::PictureOfLevel(UWorld* World)
{
	FString Picture;
	USelection* Selection = GEditor->GetSelectedActors();
	for (const AActor* Actor : World->PersistentLevel->Actors)
	{
		if (!Actor) { Picture += TEXT("(null)\n"); continue; }
		const AActor* Parent = Actor->GetAttachParentActor();
		const FVector Location = Actor->GetActorLocation();
		int32 Registered = 0;
		for (const UActorComponent* Component : Actor->GetComponents()) { Registered += Component->IsRegistered() ? 1 : 0; }
		Picture += FString::Printf(TEXT("%s valid=%d label=%s folder=%s at=(%.2f,%.2f,%.2f) parent=%s selected=%d registered=%d\n"), *Actor->GetName(),
			IsValid(Actor) ? 1 : 0, *Actor->GetActorLabel(false), *Actor->GetFolderPath().ToString(), Location.X, Location.Y, Location.Z,
			Parent ? *Parent->GetName() : TEXT("none"), Selection->IsSelected(Actor) ? 1 : 0, Registered);
	}
	// Looking objects up by their outer also finds an actor that is alive but absent from the
	// Actors array walked above. The lookup promises no order, hence the sort.
	TArray<UObject*> Inside;
	GetObjectsWithOuter(World->PersistentLevel, Inside, false);
	TArray<FString> Live;
	for (const UObject* Object : Inside)
	{
		if (IsValid(Object) && Object->IsA(AActor::StaticClass())) { Live.Add(Object->GetName()); }
	}
	Live.Sort();
	Picture += TEXT("live: ") + FString::Join(Live, TEXT(",")) + TEXT("\n");
	TArray<FString> Selected;
	for (int32 Index = 0; Index < Selection->Num(); ++Index) { Selected.Add(Selection->GetSelectedObject(Index)->GetName()); }
	Picture += TEXT("selection: ") + FString::Join(Selected, TEXT(","));
	return Picture;
}
