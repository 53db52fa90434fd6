/*
 * Spawns, destroys, duplicates, moves and selects actors for editor tools. The public methods
 * first need an editor world, directly or through the method they forward to; without one they log
 * an error and return an empty or false result. Calls that change actors open a scoped transaction
 * before the first change, so that undo takes the whole call back. The single-actor forms of
 * destroy and duplicate wrap their argument in a list and use the list forms. Selection itself is
 * kept by GEditor, and the methods here just drive it.
 */
#include "Subsystems/EditorActorSubsystem.h"

#include "Components/ActorComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "EditorLog.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "ScopedTransaction.h"
#include "Selection.h"
#include "Misc/ITransaction.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

IMPLEMENT_CLASS(UEditorActorSubsystem)

namespace Tesku::Private::EditorActorSubsystem
{
	/** The editor's world, or null with an error naming the function that needs it. */
	UWorld* EditorWorldFor(const TCHAR* Function)
	{
		// GEditor is null in a run without an editor, so it is tested before its world context is
		// read.
		UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
		if (!World) { UE_LOG(LogEditor, Error, TEXT("%s: there is no editor (this run is a commandlet or has no editor world)."), Function); }
		return World;
	}

	// True for a live actor that its own level lists. The validity test comes first because it
	// also turns away null, which the later calls could not take. The const_cast is there because
	// the level's array holds non-const pointers; the actor is not changed.
	bool IsPlacedActor(const AActor* Actor)
	{
		return IsValid(Actor) && !Actor->IsPendingKillPending() && Actor->GetLevel() && Actor->GetLevel()->Actors.Contains(const_cast<AActor*>(Actor));
	}

	/** The label of a copy: the source's label without its number suffix, numbered on from it ("Chair" -> "Chair2") to one no actor of the level has. */
	FString CopyLabel(const FString& SourceLabel, const ULevel* Level)
	{
		int32 DigitsStart = SourceLabel.Len();
		while (DigitsStart > 0 && FChar::IsDigit(SourceLabel[DigitsStart - 1])) { --DigitsStart; }
		const FString Base = SourceLabel.Left(DigitsStart);
		const FString Digits = SourceLabel.Mid(DigitsStart);
		// Counting starts one below the first number tried. "Chair7" gives 7 and so "Chair8", and
		// "Chair007" also gives "Chair8", since leading zeros are lost. No digits, or more than
		// nine, give 1, so the first try ends in 2.
		int64 Number = Digits.IsEmpty() || Digits.Len() > 9 ? 1 : FCString::Atoi64(*Digits);
		TSet<FString> Taken;
		// The labels are gathered once into a set, so that each number tried below costs one
		// lookup and not a walk over the level.
		for (const AActor* Actor : Level->Actors)
		{
			if (IsValid(Actor)) { Taken.Add(Actor->GetActorLabel(false)); }
		}
		FString Label;
		do { Label = FString::Printf(TEXT("%s%lld"), *Base, ++Number); } while (Taken.Contains(Label));
		return Label;
	}
}

// Refuses a missing class, a class that is no actor and one that cannot be instantiated, before a
// transaction is opened. SpawnActorFromObject forwards any class it is given, so the test for
// actor classes has to be made here.
AActor* UEditorActorSubsystem::SpawnActorFromClass(TSubclassOf<AActor> ActorClass, FVector Location, FRotator Rotation, bool bTransient)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	UWorld* World = EditorWorldFor(TEXT("SpawnActorFromClass"));
	if (!World) { return nullptr; }
	UClass* Class = ActorClass.Get();
	if (!Class || !Class->IsChildOf(AActor::StaticClass()) || !Class->CanCreateInstances())
	{
		UE_LOG(LogEditor, Error, TEXT("SpawnActorFromClass: %s cannot be spawned."), Class ? *Class->GetName() : TEXT("no class"));
		return nullptr;
	}
	const FScopedTransaction Transaction(FText::FromString(TEXT("Spawn Actor")));
	FActorSpawnParameters Params;
	Params.bTemporaryEditorActor = bTransient;
	Params.NameMode = ESpawnActorNameMode::Requested;
	return World->SpawnActor(Class, &Location, &Rotation, Params);
}

// Tries the object as a class, then as a class default object, then as a static mesh. The default
// object test must come before the mesh cast: the default object of UStaticMesh would pass that
// cast, but this way it goes to SpawnActorFromClass, which refuses it as no actor class.
AActor* UEditorActorSubsystem::SpawnActorFromObject(UObject* ObjectToUse, FVector Location, FRotator Rotation, bool bTransient)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (UClass* Class = Cast<UClass>(ObjectToUse)) { return SpawnActorFromClass(Class, Location, Rotation, bTransient); }
	// A class default object stands for its class (classes are no objects in this model).
	if (ObjectToUse && ObjectToUse->HasAnyFlags(RF_ClassDefaultObject)) { return SpawnActorFromClass(ObjectToUse->GetClass(), Location, Rotation, bTransient); }
	UStaticMesh* Mesh = Cast<UStaticMesh>(ObjectToUse);
	if (!Mesh)
	{
		UE_LOG(LogEditor, Error, TEXT("SpawnActorFromObject: no actor shows %s."), ObjectToUse ? *ObjectToUse->GetFullName() : TEXT("nothing"));
		return nullptr;
	}
	// Checked here as well as in SpawnActorFromClass, so that the error names this function and no
	// transaction is opened without a world.
	if (!EditorWorldFor(TEXT("SpawnActorFromObject"))) { return nullptr; }
	// This outer transaction takes in the one SpawnActorFromClass opens, so the spawn, the mesh
	// and the label are undone in one step.
	const FScopedTransaction Transaction(FText::FromString(TEXT("Spawn Actor")));
	AStaticMeshActor* Actor = Cast<AStaticMeshActor>(SpawnActorFromClass(AStaticMeshActor::StaticClass(), Location, Rotation, bTransient));
	if (Actor)
	{
		Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
		Actor->SetActorLabel(Mesh->GetName());
	}
	return Actor;
}

bool UEditorActorSubsystem::DestroyActor(AActor* ActorToDestroy)
{
	return DestroyActors({ActorToDestroy});
}

// All or nothing: the first loop checks the whole list before the second destroys anything, so one
// bad entry leaves the level as it was. An empty list succeeds.
bool UEditorActorSubsystem::DestroyActors(const TArray<AActor*>& ActorsToDestroy)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (!EditorWorldFor(TEXT("DestroyActors"))) { return false; }
	for (const AActor* Actor : ActorsToDestroy)
	{
		if (!IsPlacedActor(Actor))
		{
			UE_LOG(LogEditor, Error, TEXT("DestroyActors: %s is not an actor placed in a level."), Actor ? *Actor->GetName() : TEXT("nothing"));
			return false;
		}
	}
	const FScopedTransaction Transaction(FText::FromString(TEXT("Delete Actors")));
	for (AActor* Actor : ActorsToDestroy)
	{
		// Deselected before it is destroyed, so that the selection does not keep a dead actor. The
		// notification is held back here and sent once after the loop.
		GEditor->SelectActor(Actor, false, false);
		Actor->GetWorld()->DestroyActor(Actor);
	}
	GEditor->NoteSelectionChange();
	return true;
}

// Copies one actor into the persistent level of ToWorld, or of the source's own world when ToWorld
// is null. The caller must have checked Source and opened the transaction, as DuplicateActors
// does.
AActor* UEditorActorSubsystem::Duplicate(AActor* Source, UWorld* ToWorld, const FVector& Offset)
{
	UWorld* World = ToWorld ? ToWorld : Source->GetWorld();
	if (!World || !World->PersistentLevel) { return nullptr; }
	ULevel* Level = World->PersistentLevel;
	// Records the level before its actor list grows, so that undo can restore the old list.
	Level->Modify();
	AActor* Copy = DuplicateObject<AActor>(Source, Level, MakeUniqueObjectName(Level, Source->GetClass(), Source->GetFName()));
	if (!Copy) { return nullptr; }
	Copy->SetFlags(RF_Transactional);
	// GUndo is set while a transaction records; the copy is entered as a new object, so that undo
	// removes it.
	if (GUndo) { GUndo->SaveNewObject(Copy); }
	// The label is chosen before the copy joins the level's list, so the copy's own label does not
	// count as taken. Copying "Chair" twice in one call gives "Chair2" and then "Chair3", because
	// the second pass finds the first copy listed.
	Copy->SetActorLabel(Tesku::Private::EditorActorSubsystem::CopyLabel(Source->GetActorLabel(), Level), false);
	Level->Actors.Add(Copy);
	Copy->RegisterAllComponents();
	if (!Offset.IsZero()) { Copy->SetActorLocation(Copy->GetActorLocation() + Offset); }
	return Copy;
}

AActor* UEditorActorSubsystem::DuplicateActor(AActor* ActorToDuplicate, UWorld* ToWorld, FVector Offset)
{
	const TArray<AActor*> Copies = DuplicateActors({ActorToDuplicate}, ToWorld, Offset);
	return Copies.Num() == 1 ? Copies[0] : nullptr;
}

// Unlike DestroyActors, this skips entries it cannot copy and goes on, so the result can be
// shorter than the input and must not be matched to it by index. World settings are skipped too,
// as they belong to their world and are not placed by the user.
TArray<AActor*> UEditorActorSubsystem::DuplicateActors(const TArray<AActor*>& ActorsToDuplicate, UWorld* ToWorld, FVector Offset)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	TArray<AActor*> Copies;
	if (!EditorWorldFor(TEXT("DuplicateActors"))) { return Copies; }
	const FScopedTransaction Transaction(FText::FromString(TEXT("Duplicate Actors")));
	for (AActor* Actor : ActorsToDuplicate)
	{
		if (!IsPlacedActor(Actor) || Actor->IsA(AWorldSettings::StaticClass())) { continue; }
		if (AActor* Copy = Duplicate(Actor, ToWorld, Offset)) { Copies.Add(Copy); }
	}
	return Copies;
}

bool UEditorActorSubsystem::SetActorTransform(AActor* InActor, const FTransform& InWorldTransform)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (!EditorWorldFor(TEXT("SetActorTransform")) || !IsPlacedActor(InActor)) { return false; }
	const FScopedTransaction Transaction(FText::FromString(TEXT("Set Actor Transform")));
	// Must come before the move, inside the transaction, so that the old transform is what undo
	// restores.
	InActor->Modify();
	return InActor->SetActorTransform(InWorldTransform);
}

// Lists the persistent level's actors without the world settings; actors of other loaded levels
// are not included.
TArray<AActor*> UEditorActorSubsystem::GetAllLevelActors()
{
	using namespace Tesku::Private::EditorActorSubsystem;
	TArray<AActor*> Actors;
	UWorld* World = EditorWorldFor(TEXT("GetAllLevelActors"));
	if (!World) { return Actors; }
	for (AActor* Actor : World->PersistentLevel->Actors)
	{
		if (IsPlacedActor(Actor) && !Actor->IsA(AWorldSettings::StaticClass())) { Actors.Add(Actor); }
	}
	return Actors;
}

TArray<UActorComponent*> UEditorActorSubsystem::GetAllLevelActorsComponents()
{
	TArray<UActorComponent*> Components;
	for (const AActor* Actor : GetAllLevelActors()) { Components.Append(Actor->GetComponents()); }
	return Components;
}

TArray<AActor*> UEditorActorSubsystem::GetSelectedLevelActors()
{
	using namespace Tesku::Private::EditorActorSubsystem;
	TArray<AActor*> Actors;
	if (EditorWorldFor(TEXT("GetSelectedLevelActors"))) { GEditor->GetSelectedActors()->GetSelectedObjects(Actors); }
	return Actors;
}

// Replaces the selection, so an empty list clears it. The changes run inside a batch with their
// notifications off, and listeners hear of the final selection once, from NoteSelectionChange.
void UEditorActorSubsystem::SetSelectedLevelActors(const TArray<AActor*>& ActorsToSelect)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (!EditorWorldFor(TEXT("SetSelectedLevelActors"))) { return; }
	USelection* Selection = GEditor->GetSelectedActors();
	Selection->BeginBatchSelectOperation();
	GEditor->SelectNone(false, true);
	for (AActor* Actor : ActorsToSelect) { GEditor->SelectActor(Actor, true, false, true); }
	Selection->EndBatchSelectOperation(false);
	GEditor->NoteSelectionChange();
}

// Changes one actor and leaves the rest of the selection alone. It notifies at once, so for many
// actors SetSelectedLevelActors is the better choice.
void UEditorActorSubsystem::SetActorSelectionState(AActor* Actor, bool bShouldBeSelected)
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (EditorWorldFor(TEXT("SetActorSelectionState"))) { GEditor->SelectActor(Actor, bShouldBeSelected, true, true); }
}

void UEditorActorSubsystem::ClearActorSelectionSet()
{
	using namespace Tesku::Private::EditorActorSubsystem;
	if (EditorWorldFor(TEXT("ClearActorSelectionSet"))) { GEditor->SelectNone(true, true); }
}

void UEditorActorSubsystem::SelectNothing()
{
	ClearActorSelectionSet();
}
