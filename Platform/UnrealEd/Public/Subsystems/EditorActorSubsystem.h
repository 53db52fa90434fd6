// UEditorActorSubsystem: the editor's actor functions for tools and scripts: spawning from a class
// or an asset, destroying, duplicating, moving and the actor selection, each as one undo step.
// Without an editor (a commandlet) every function fails with an error in the log.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/EditorSubsystem.h"
#include "Templates/SubclassOf.h"

class AActor;
class UActorComponent;
class UWorld;

UCLASS()
class UNREALED_API UEditorActorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UEditorActorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UEditorActorSubsystem() = default;
	explicit UEditorActorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	/** A new actor of the class in the editor's world; null for no class, an abstract one or without an editor. */
	AActor* SpawnActorFromClass(TSubclassOf<AActor> ActorClass, FVector Location, FRotator Rotation = FRotator::ZeroRotator, bool bTransient = false);
	/** A new actor showing the asset (a static mesh becomes a static mesh actor) or of the class given as the object. */
	AActor* SpawnActorFromObject(UObject* ObjectToUse, FVector Location, FRotator Rotation = FRotator::ZeroRotator, bool bTransient = false);
	/** Deselects and destroys the actor; false when it is not a live actor of a level. */
	bool DestroyActor(AActor* ActorToDestroy);
	/** All or nothing: false, and nothing destroyed, when any is not a live actor. */
	bool DestroyActors(const TArray<AActor*>& ActorsToDestroy);
	/** A copy of the actor (with its components) in the world given or its own, moved by the offset. */
	AActor* DuplicateActor(AActor* ActorToDuplicate, UWorld* ToWorld = nullptr, FVector Offset = FVector::ZeroVector);
	TArray<AActor*> DuplicateActors(const TArray<AActor*>& ActorsToDuplicate, UWorld* ToWorld = nullptr, FVector Offset = FVector::ZeroVector);
	bool SetActorTransform(AActor* InActor, const FTransform& InWorldTransform);

	/** The live actors of the editor's world, in level order (its world settings left out). */
	TArray<AActor*> GetAllLevelActors();
	TArray<UActorComponent*> GetAllLevelActorsComponents();
	TArray<AActor*> GetSelectedLevelActors();
	/** Replaces the selection with the actors (an empty array clears it). */
	void SetSelectedLevelActors(const TArray<AActor*>& ActorsToSelect);
	void SetActorSelectionState(AActor* Actor, bool bShouldBeSelected);
	void ClearActorSelectionSet();
	void SelectNothing();

private:
	AActor* Duplicate(AActor* Source, UWorld* ToWorld, const FVector& Offset);
};
