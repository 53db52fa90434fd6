// AActor: something placed in a level: a label and folder for the outliner, tags, hidden flags,
// a root component whose transform is the actor's, other components, and attachment to other
// actors. Actors are made by UWorld::SpawnActor, inside the level they are placed in.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "Engine/AttachmentRules.h"
#include "Engine/EngineBaseTypes.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class UActorComponent;
class ULevel;
class UPrimitiveComponent;
class UWorld;
struct FHitResult;

UCLASS()
class ENGINE_API AActor : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(AActor, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AActor() = default;
	explicit AActor(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	UWorld* GetWorld() const override;
	ULevel* GetLevel() const;

	// Editor identity
	/** The outliner's name; made from the class and the object's number on first ask when unset (bCreateIfNone). */
	const FString& GetActorLabel(bool bCreateIfNone = true) const;
	/** Records the actor for undo and sets the label (trimmed; empty goes back to the made-up one). */
	void SetActorLabel(const FString& NewActorLabel, bool bMarkDirty = true);
	FName GetFolderPath() const { return FolderPath; }
	void SetFolderPath(const FName& NewFolderPath);
	/** Sets the folder of the actor and of every actor attached below it. */
	void SetFolderPath_Recursively(const FName& NewFolderPath);
	bool IsListedInSceneOutliner() const { return bListedInSceneOutliner && !IsTemplate(); }
	bool IsEditable() const { return bEditable; }

	// Visibility
	bool IsHidden() const { return bHidden; }
	void SetHidden(bool bInHidden) { bHidden = bInHidden; }
	void SetActorHiddenInGame(bool bNewHidden);
	bool IsHiddenEd() const { return bHiddenEd || bHiddenEdTemporary; }
	bool IsTemporarilyHiddenInEditor(bool bIncludeParent = false) const;
	void SetIsTemporarilyHiddenInEditor(bool bIsHidden);
	bool ActorHasTag(FName Tag) const { return !Tag.IsNone() && Tags.Contains(Tag); }

	// Components
	USceneComponent* GetRootComponent() const { return RootComponent; }
	USceneComponent* K2_GetRootComponent() const { return RootComponent; }
	bool SetRootComponent(USceneComponent* NewRootComponent);
	/** Every live component of the actor, in the order they were made. */
	TArray<UActorComponent*> GetComponents() const;
	template <class T>
	void GetComponents(TArray<T*>& OutComponents, bool bIncludeFromChildActors = false) const;
	template <class T = UActorComponent>
	T* FindComponentByClass() const { return static_cast<T*>(FindComponentByClass(T::StaticClass())); }
	UActorComponent* FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const;
	UActorComponent* GetComponentByClass(TSubclassOf<UActorComponent> ComponentClass) const { return FindComponentByClass(ComponentClass); }
	TArray<UActorComponent*> GetComponentsByTag(TSubclassOf<UActorComponent> ComponentClass, FName Tag) const;
	/** A component added to the placed actor (not made by its class): saved with the level. */
	void AddInstanceComponent(UActorComponent* Component);
	void RemoveInstanceComponent(UActorComponent* Component);
	const TArray<UActorComponent*>& GetInstanceComponents() const { return InstanceComponents; }
	void ClearInstanceComponents(bool bDestroyComponents);
	/** Leaves the actor's own lists (the component is being destroyed). */
	void RemoveOwnedComponent(UActorComponent* Component);
	void RegisterAllComponents();
	void UnregisterAllComponents(bool bForReregister = false);
	/** The class's construction again: placed actors here have no script, so only bounds and registration are refreshed. */
	void RerunConstructionScripts();
	virtual void OnConstruction(const FTransform& Transform) {}

	// Transform
	FTransform GetActorTransform() const { return RootComponent ? RootComponent->GetComponentTransform() : FTransform::Identity; }
	FVector GetActorLocation() const { return RootComponent ? RootComponent->GetComponentLocation() : FVector::ZeroVector; }
	FRotator GetActorRotation() const { return RootComponent ? RootComponent->GetComponentRotation() : FRotator::ZeroRotator; }
	FQuat GetActorQuat() const { return RootComponent ? RootComponent->GetComponentQuat() : FQuat::Identity; }
	FVector GetActorScale3D() const { return RootComponent ? RootComponent->GetComponentScale() : FVector::OneVector; }
	FVector GetActorScale() const { return GetActorScale3D(); }
	FVector GetActorForwardVector() const { return RootComponent ? RootComponent->GetForwardVector() : FVector::ForwardVector; }
	FVector GetActorRightVector() const { return RootComponent ? RootComponent->GetRightVector() : FVector::RightVector; }
	/** How fast the actor moves: its root's simulated velocity, else zero. */
	virtual FVector GetVelocity() const;
	FVector GetActorUpVector() const { return RootComponent ? RootComponent->GetUpVector() : FVector::UpVector; }
	/** False for an actor without a root component. */
	bool SetActorLocation(const FVector& NewLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(FRotator NewRotation, ETeleportType Teleport = ETeleportType::None);
	bool SetActorRotation(const FQuat& NewRotation, ETeleportType Teleport = ETeleportType::None);
	bool SetActorLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void SetActorScale3D(FVector NewScale3D);
	bool SetActorTransform(const FTransform& NewTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetActorRelativeLocation(FVector NewRelativeLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetActorRelativeRotation(FRotator NewRelativeRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void SetActorRelativeScale3D(FVector NewRelativeScale);
	void SetActorRelativeTransform(const FTransform& NewRelativeTransform, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr,
		ETeleportType Teleport = ETeleportType::None);
	void AddActorWorldOffset(FVector DeltaLocation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);
	void AddActorWorldRotation(FRotator DeltaRotation, bool bSweep = false, FHitResult* OutSweepHitResult = nullptr, ETeleportType Teleport = ETeleportType::None);

	// Attachment
	/** Attaches the root component under the parent's root (or a socket of it); false when refused (a cycle, no roots). */
	bool AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	bool AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName = NAME_None);
	void DetachFromActor(const FDetachmentTransformRules& DetachmentRules);
	AActor* GetAttachParentActor() const;
	FName GetAttachParentSocketName() const;
	/** The actors attached to any of this actor's components; with bRecursivelyIncludeAttachedActors, theirs too. */
	void GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray = true, bool bRecursivelyIncludeAttachedActors = false) const;
	bool IsAttachedTo(const AActor* Other) const;

	// Bounds
	/** The box around the registered primitive components (only colliding ones unless bNonColliding). */
	FBox GetComponentsBoundingBox(bool bNonColliding = false, bool bIncludeFromChildActors = false) const;
	void GetActorBounds(bool bOnlyCollidingComponents, FVector& Origin, FVector& BoxExtent, bool bIncludeFromChildActors = false) const;

	// Life
	/** Destroys the actor in its world. */
	bool Destroy(bool bNetForce = false, bool bShouldModifyLevel = true);
	bool IsPendingKillPending() const { return bActorIsBeingDestroyed || !IsValid(this); }
	/** Seconds until a game world destroys the actor; 0 lives for ever. */
	void SetLifeSpan(float InLifespan);
	float GetLifeSpan() const;
	float InitialLifeSpan = 0.0f;

	AActor* GetOwner() const { return Owner; }
	void SetOwner(AActor* NewOwner) { Owner = NewOwner; }

	/** Called by the world after spawning (the actor's components are registered by then). */
	virtual void PostActorCreated() {}
	/** Play starts for the actor: the base begins its registered components; overrides call it. */
	virtual void BeginPlay();
	/** Play ends for the actor: the base ends its components' play; overrides call it. */
	virtual void EndPlay(const EEndPlayReason::Type EndPlayReason);
	virtual void Destroyed() {}
	/** Runs when PrimaryActorTick can tick and is enabled, in its tick group. */
	virtual void Tick(float DeltaSeconds) {}
	/** Begins play once: called by the world when play starts and for actors spawned later. */
	void DispatchBeginPlay();
	/** Ends play once, when it had begun. */
	void RouteEndPlay(const EEndPlayReason::Type EndPlayReason);
	bool HasActorBegunPlay() const { return bActorHasBegunPlay; }
	void SetActorTickEnabled(bool bEnabled) { PrimaryActorTick.SetTickFunctionEnable(bEnabled); }
	bool IsActorTickEnabled() const { return PrimaryActorTick.IsTickFunctionEnabled(); }
	/** A component of this actor hit something (the world's hit reports). */
	virtual void NotifyHit(UPrimitiveComponent* MyComp, AActor* Other, UPrimitiveComponent* OtherComp, bool bSelfMoved, FVector HitLocation,
		FVector HitNormal, FVector NormalImpulse, const FHitResult& Hit) {}

	void PostLoad() override;
	void PostEditUndo() override;

	FActorTickFunction PrimaryActorTick;
	TArray<FName> Tags;
	bool bHiddenEdLevel = false;
	bool bLockLocation = false;
	bool bCanBeDamaged = true;

protected:
	/** Set by derived classes' constructors to one of their default components. */
	USceneComponent* RootComponent = nullptr;

private:
	friend struct FActorTable;
	friend class UWorld;

	mutable FString ActorLabel;
	FName FolderPath;
	bool bHidden = false;
	bool bHiddenEd = false;
	bool bHiddenEdTemporary = false;
	bool bListedInSceneOutliner = true;
	bool bEditable = true;
	TArray<UActorComponent*> InstanceComponents;
	AActor* Owner = nullptr;
	/** World time at which the actor dies; 0 for never. */
	double LifeSpanEndTime = 0.0;
	bool bActorIsBeingDestroyed = false;
	bool bActorHasBegunPlay = false;
};

template <class T>
void AActor::GetComponents(TArray<T*>& OutComponents, bool) const
{
	OutComponents.Reset();
	for (UActorComponent* Component : GetComponents())
	{
		if (Component->IsA(T::StaticClass())) { OutComponents.Add(static_cast<T*>(Component)); }
	}
}
