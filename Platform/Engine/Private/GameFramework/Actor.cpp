/*
 * Implements the base actor: its editor identity, components, transform, attachment, bounds and
 * play life. An actor has no transform of its own; moves and attachments are passed to
 * RootComponent, and without one they do nothing or return false. Components are found by walking
 * the actor's inner objects, and registration, bounds and play events all go through that walk.
 * Editor setters compare first and call Modify before they write, so undo captures the old value
 * and an unchanged one records nothing. Play starts through DispatchBeginPlay and ends through
 * RouteEndPlay, which guard the overridable BeginPlay and EndPlay with one flag.
 */
#include "GameFramework/Actor.h"

#include "Components/PrimitiveComponent.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "EngineLog.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectHash.h"

/** The private members' table entries, under the engine's names. */
struct FActorTable
{
	// Runs at the head of AActor's class table below. Of these entries only bHidden carries
	// CPF_Edit.
	static void Fill(UE::CoreUObject::TClassBuilder<AActor>& Class)
	{
		Class.Property(TEXT("ActorLabel"), &AActor::ActorLabel);
		Class.Property(TEXT("FolderPath"), &AActor::FolderPath);
		Class.Property(TEXT("bHidden"), &AActor::bHidden, CPF_Edit);
		Class.Property(TEXT("bHiddenEd"), &AActor::bHiddenEd);
		// Kept with the level too (the engine forgets it on save) so undo sees it like the rest.
		Class.Property(TEXT("bHiddenEdTemporary"), &AActor::bHiddenEdTemporary);
		Class.Property(TEXT("bListedInSceneOutliner"), &AActor::bListedInSceneOutliner);
		Class.Property(TEXT("bEditable"), &AActor::bEditable);
		Class.Property(TEXT("RootComponent"), &AActor::RootComponent);
		Class.Property(TEXT("InstanceComponents"), &AActor::InstanceComponents);
		Class.Property(TEXT("Owner"), &AActor::Owner);
	}
};

IMPLEMENT_CLASS(AActor,
	FActorTable::Fill(Class);
	Class.Property(TEXT("Tags"), &ThisClass::Tags, CPF_Edit);
	Class.Property(TEXT("InitialLifeSpan"), &ThisClass::InitialLifeSpan, CPF_Edit);
	Class.Property(TEXT("bHiddenEdLevel"), &ThisClass::bHiddenEdLevel);
	Class.Property(TEXT("bLockLocation"), &ThisClass::bLockLocation);
	Class.Property(TEXT("bCanBeDamaged"), &ThisClass::bCanBeDamaged);
)

UWorld* AActor::GetWorld() const
{
	const ULevel* Level = GetLevel();
	return Level ? Level->OwningWorld : nullptr;
}

// The level is found by climbing the outer chain, so it follows from where the actor was created
// and needs no stored pointer. GetWorld depends on it and gives null for an actor outside a level.
ULevel* AActor::GetLevel() const
{
	return GetTypedOuter<ULevel>();
}

// Editor identity

const FString& AActor::GetActorLabel(bool bCreateIfNone) const
{
	// The label is made on first request and then kept, even though the method is const. With
	// false, an unnamed actor gives back the empty text.
	if (bCreateIfNone && ActorLabel.IsEmpty())
	{
		// The class name, with the object's number when it has one, so first labels differ.
		FString Label = GetClass()->GetName();
		// A name's number is stored one higher than it reads: a PointLight named PointLight_3
		// holds 4, converts back to 3 and is labelled "PointLight3". A suffix of 0, or none,
		// leaves the bare class name.
		const int32 Number = GetFName().GetNumber();
		if (Number != NAME_NO_NUMBER_INTERNAL && NAME_INTERNAL_TO_EXTERNAL(Number) > 0) { Label += FString::Printf(TEXT("%d"), NAME_INTERNAL_TO_EXTERNAL(Number)); }
		ActorLabel = Label;
	}
	return ActorLabel;
}

// Surrounding spaces are dropped. A blank label does not stay blank: it is recorded as a change
// and GetActorLabel then fills in the class-based default.
void AActor::SetActorLabel(const FString& NewActorLabel, bool bMarkDirty)
{
	const FString Trimmed = NewActorLabel.TrimStartAndEnd();
	// Case counts as a change, so "door" can be renamed to "Door". An empty text goes on even when
	// the label is empty too, so that the default gets made.
	if (Trimmed.Equals(ActorLabel, ESearchCase::CaseSensitive) && !Trimmed.IsEmpty()) { return; }
	Modify(bMarkDirty);
	ActorLabel = Trimmed;
	if (ActorLabel.IsEmpty()) { GetActorLabel(true); }
}

void AActor::SetFolderPath(const FName& NewFolderPath)
{
	if (NewFolderPath == FolderPath) { return; }
	Modify();
	FolderPath = NewFolderPath;
}

// The attached list already holds every level below this actor, so each child needs only the plain
// setter.
void AActor::SetFolderPath_Recursively(const FName& NewFolderPath)
{
	SetFolderPath(NewFolderPath);
	TArray<AActor*> Attached;
	GetAttachedActors(Attached, true, true);
	for (AActor* Child : Attached) { Child->SetFolderPath(NewFolderPath); }
}

// Visibility

void AActor::SetActorHiddenInGame(bool bNewHidden)
{
	if (bHidden == bNewHidden) { return; }
	Modify();
	bHidden = bNewHidden;
}

// Hiding is inherited at query time: a parent's flag is read while climbing the attachment chain
// and never copied to its children, so showing the parent again leaves each child's own flag as it
// was.
bool AActor::IsTemporarilyHiddenInEditor(bool bIncludeParent) const
{
	if (bHiddenEdTemporary) { return true; }
	if (bIncludeParent)
	{
		for (const AActor* Parent = GetAttachParentActor(); Parent; Parent = Parent->GetAttachParentActor())
		{
			if (Parent->bHiddenEdTemporary) { return true; }
		}
	}
	return false;
}

void AActor::SetIsTemporarilyHiddenInEditor(bool bIsHidden)
{
	if (bHiddenEdTemporary == bIsHidden) { return; }
	Modify();
	bHiddenEdTemporary = bIsHidden;
}

// Components

bool AActor::SetRootComponent(USceneComponent* NewRootComponent)
{
	// A root must belong to this actor, or moving the actor would move another one's component.
	// Null is allowed and leaves the actor without a transform.
	if (NewRootComponent && NewRootComponent->GetOwner() != this) { return false; }
	if (RootComponent == NewRootComponent) { return true; }
	Modify();
	RootComponent = NewRootComponent;
	return true;
}

// The result is a fresh array, so callers may register, unregister or destroy components while
// they loop over it.
TArray<UActorComponent*> AActor::GetComponents() const
{
	// Components are the actor's inner objects: nothing to keep in step on load, undo or destroy.
	// Asked for on every spawn and every change recorded: one list, not a list of inners first.
	TArray<UActorComponent*> Components;
	const UClass* ComponentClass = UActorComponent::StaticClass();
	// The final false limits the walk to direct inner objects, which leaves out objects nested
	// inside a component. IsValid drops those already marked for destruction.
	ForEachObjectWithOuter(this, [&](UObject* Inner) {
		if (IsValid(Inner) && Inner->IsA(ComponentClass)) { Components.Add(static_cast<UActorComponent*>(Inner)); }
	}, false);
	return Components;
}

// Gives the first match in the order of the walk. A null class finds nothing here, whereas in
// GetComponentsByTag it stands for any class.
UActorComponent* AActor::FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const
{
	UClass* Wanted = ComponentClass.Get();
	if (!Wanted) { return nullptr; }
	for (UActorComponent* Component : GetComponents())
	{
		if (Component->IsA(Wanted)) { return Component; }
	}
	return nullptr;
}

TArray<UActorComponent*> AActor::GetComponentsByTag(TSubclassOf<UActorComponent> ComponentClass, FName Tag) const
{
	TArray<UActorComponent*> Found;
	UClass* Wanted = ComponentClass.Get();
	for (UActorComponent* Component : GetComponents())
	{
		if ((!Wanted || Component->IsA(Wanted)) && Component->ComponentHasTag(Tag)) { Found.Add(Component); }
	}
	return Found;
}

// Marks the component as added to this one actor instance and lists it once. A component owned by
// another actor is ignored.
void AActor::AddInstanceComponent(UActorComponent* Component)
{
	if (!Component || Component->GetOwner() != this) { return; }
	Component->CreationMethod = EComponentCreationMethod::Instance;
	InstanceComponents.AddUnique(Component);
}

void AActor::RemoveInstanceComponent(UActorComponent* Component)
{
	InstanceComponents.Remove(Component);
}

void AActor::ClearInstanceComponents(bool bDestroyComponents)
{
	// The list is copied and emptied before anything is destroyed, so a component that takes
	// itself out through RemoveOwnedComponent cannot disturb the loop.
	const TArray<UActorComponent*> Components = InstanceComponents;
	InstanceComponents.Reset();
	if (!bDestroyComponents) { return; }
	for (UActorComponent* Component : Components)
	{
		if (Component) { Component->DestroyComponent(); }
	}
}

// Drops the actor's own references to a component that is leaving. If it was the root, the actor
// has no root afterwards and the transform setters stop having an effect until a new one is set.
void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
	InstanceComponents.Remove(Component);
	if (RootComponent == Component) { RootComponent = nullptr; }
}

void AActor::RegisterAllComponents()
{
	for (UActorComponent* Component : GetComponents()) { Component->RegisterComponent(); }
}

void AActor::UnregisterAllComponents(bool)
{
	for (UActorComponent* Component : GetComponents()) { Component->UnregisterComponent(); }
}

// Components are registered before OnConstruction so that it can work with live ones; outside a
// world that step is skipped. The list is fetched again afterwards because OnConstruction may have
// added or removed components, and bounds are refreshed last, from the final transforms.
void AActor::RerunConstructionScripts()
{
	if (GetWorld()) { RegisterAllComponents(); }
	OnConstruction(GetActorTransform());
	for (UActorComponent* Component : GetComponents())
	{
		if (USceneComponent* Scene = Cast<USceneComponent>(Component)) { Scene->UpdateBounds(); }
	}
}

// Transform

bool AActor::SetActorLocation(const FVector& NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!RootComponent) { return false; }
	RootComponent->SetWorldLocation(NewLocation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

bool AActor::SetActorRotation(FRotator NewRotation, ETeleportType Teleport)
{
	if (!RootComponent) { return false; }
	// A rotation has no sweep here, hence the false and the null hit result.
	RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
	return true;
}

bool AActor::SetActorRotation(const FQuat& NewRotation, ETeleportType Teleport)
{
	if (!RootComponent) { return false; }
	RootComponent->SetWorldRotation(NewRotation, false, nullptr, Teleport);
	return true;
}

bool AActor::SetActorLocationAndRotation(FVector NewLocation, FRotator NewRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!RootComponent) { return false; }
	RootComponent->SetWorldLocationAndRotation(NewLocation, NewRotation, bSweep, OutSweepHitResult, Teleport);
	return true;
}

// Unlike the location and rotation setters this reports nothing, so a caller cannot tell from it
// that the root was missing.
void AActor::SetActorScale3D(FVector NewScale3D)
{
	if (RootComponent) { RootComponent->SetWorldScale3D(NewScale3D); }
}

bool AActor::SetActorTransform(const FTransform& NewTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!RootComponent) { return false; }
	RootComponent->SetWorldTransform(NewTransform, bSweep, OutSweepHitResult, Teleport);
	return true;
}

void AActor::SetActorRelativeLocation(FVector NewRelativeLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent) { RootComponent->SetRelativeLocation(NewRelativeLocation, bSweep, OutSweepHitResult, Teleport); }
}

void AActor::SetActorRelativeRotation(FRotator NewRelativeRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent) { RootComponent->SetRelativeRotation(NewRelativeRotation, bSweep, OutSweepHitResult, Teleport); }
}

void AActor::SetActorRelativeScale3D(FVector NewRelativeScale)
{
	if (RootComponent) { RootComponent->SetRelativeScale3D(NewRelativeScale); }
}

void AActor::SetActorRelativeTransform(const FTransform& NewRelativeTransform, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent) { RootComponent->SetRelativeTransform(NewRelativeTransform, bSweep, OutSweepHitResult, Teleport); }
}

void AActor::AddActorWorldOffset(FVector DeltaLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent) { RootComponent->AddWorldOffset(DeltaLocation, bSweep, OutSweepHitResult, Teleport); }
}

void AActor::AddActorWorldRotation(FRotator DeltaRotation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (RootComponent) { RootComponent->AddWorldRotation(DeltaRotation, bSweep, OutSweepHitResult, Teleport); }
}

// Attachment

bool AActor::AttachToActor(AActor* ParentActor, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	// Attachment joins root to root, so both actors need one. The socket name is looked up on the
	// parent's root component.
	if (!ParentActor || !RootComponent || !ParentActor->GetRootComponent()) { return false; }
	return RootComponent->AttachToComponent(ParentActor->GetRootComponent(), AttachmentRules, SocketName);
}

bool AActor::AttachToComponent(USceneComponent* Parent, const FAttachmentTransformRules& AttachmentRules, FName SocketName)
{
	if (!RootComponent || !Parent) { return false; }
	return RootComponent->AttachToComponent(Parent, AttachmentRules, SocketName);
}

void AActor::DetachFromActor(const FDetachmentTransformRules& DetachmentRules)
{
	if (RootComponent) { RootComponent->DetachFromComponent(DetachmentRules); }
}

AActor* AActor::GetAttachParentActor() const
{
	return RootComponent ? RootComponent->GetAttachParentActor() : nullptr;
}

FName AActor::GetAttachParentSocketName() const
{
	return RootComponent ? RootComponent->GetAttachSocketName() : NAME_None;
}

// Walks the attachment tree with an explicit stack instead of recursion. Children hanging from any
// component of an actor count, not just those on its root. With bResetArray false, actors already
// in OutActors stay there and are not visited again.
void AActor::GetAttachedActors(TArray<AActor*>& OutActors, bool bResetArray, bool bRecursivelyIncludeAttachedActors) const
{
	if (bResetArray) { OutActors.Reset(); }
	TArray<const AActor*> Pending{this};
	while (!Pending.IsEmpty())
	{
		const AActor* Current = Pending.Pop();
		for (UActorComponent* Component : Current->GetComponents())
		{
			const USceneComponent* Scene = Cast<USceneComponent>(Component);
			if (!Scene) { continue; }
			for (USceneComponent* Child : Scene->GetAttachChildren())
			{
				AActor* ChildOwner = Child ? Child->GetOwner() : nullptr;
				// A child component owned by the actor being visited is part of that actor, not an
				// attached one. The checks for this and for actors already found also end the walk
				// if attachments form a loop.
				if (!ChildOwner || ChildOwner == Current || ChildOwner == this || OutActors.Contains(ChildOwner)) { continue; }
				OutActors.Add(ChildOwner);
				if (bRecursivelyIncludeAttachedActors) { Pending.Add(ChildOwner); }
			}
		}
	}
}

// Climbs from the direct parent upwards, so an actor does not count as attached to itself in the
// normal case. Reaching this again means a loop, and the climb stops.
bool AActor::IsAttachedTo(const AActor* Other) const
{
	for (const AActor* Parent = GetAttachParentActor(); Parent; Parent = Parent->GetAttachParentActor())
	{
		if (Parent == Other) { return true; }
		if (Parent == this) { break; }
	}
	return false;
}

// Bounds

FBox AActor::GetComponentsBoundingBox(bool bNonColliding, bool bIncludeFromChildActors) const
{
	// Starts as an invalid box, which the first added box replaces; a zero-sized box at the origin
	// would wrongly pull the world origin into the result.
	FBox Box(ForceInit);
	for (UActorComponent* Component : GetComponents())
	{
		const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
		// Unregistered primitives are not part of the scene and are left out.
		if (!Primitive || !Primitive->IsRegistered()) { continue; }
		if (!bNonColliding && !Primitive->IsCollisionEnabled()) { continue; }
		Box += Primitive->CalcBounds(Primitive->GetComponentTransform()).GetBox();
	}
	if (bIncludeFromChildActors)
	{
		TArray<AActor*> Attached;
		GetAttachedActors(Attached, true, true);
		// The list already covers the whole subtree, so each child is asked for its own components
		// only; passing true would measure grandchildren repeatedly.
		for (const AActor* Child : Attached) { Box += Child->GetComponentsBoundingBox(bNonColliding, false); }
	}
	return Box;
}

void AActor::GetActorBounds(bool bOnlyCollidingComponents, FVector& Origin, FVector& BoxExtent, bool bIncludeFromChildActors) const
{
	// The two flags have opposite senses: asking for colliding components only means not including
	// the non-colliding ones.
	const FBox Box = GetComponentsBoundingBox(!bOnlyCollidingComponents, bIncludeFromChildActors);
	Box.GetCenterAndExtents(Origin, BoxExtent);
}

// Life

bool AActor::Destroy(bool, bool bShouldModifyLevel)
{
	UWorld* World = GetWorld();
	if (!World) { return false; }
	return World->DestroyActor(this, false, bShouldModifyLevel);
}

void AActor::DispatchBeginPlay()
{
	if (bActorHasBegunPlay || !IsValid(this)) { return; }
	// Set before the call, so a BeginPlay that leads back here does not start play a second time.
	bActorHasBegunPlay = true;
	BeginPlay();
}

void AActor::BeginPlay()
{
	for (UActorComponent* Component : GetComponents())
	{
		// Validity is checked again inside the loop because an earlier component's BeginPlay may
		// have destroyed this one. Those that have already begun are passed over.
		if (IsValid(Component) && Component->IsRegistered() && !Component->HasBegunPlay()) { Component->BeginPlay(); }
	}
}

void AActor::RouteEndPlay(const EEndPlayReason::Type EndPlayReason)
{
	if (!bActorHasBegunPlay) { return; }
	EndPlay(EndPlayReason);
	// Cleared after EndPlay, so code running inside it still sees an actor in play. A later
	// DispatchBeginPlay can then start it again.
	bActorHasBegunPlay = false;
}

void AActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	for (UActorComponent* Component : GetComponents())
	{
		if (IsValid(Component) && Component->HasBegunPlay()) { Component->EndPlay(EndPlayReason); }
	}
}

// Stores the end as world time: 5 seconds set at time 12 gives 17. An end time of 0 stands for no
// limit, which is also the result of a zero or negative span or a missing world.
void AActor::SetLifeSpan(float InLifespan)
{
	InitialLifeSpan = InLifespan;
	const UWorld* World = GetWorld();
	LifeSpanEndTime = InLifespan > 0.0f && World ? World->GetTimeSeconds() + InLifespan : 0.0;
}

float AActor::GetLifeSpan() const
{
	const UWorld* World = GetWorld();
	if (LifeSpanEndTime <= 0.0 || !World) { return 0.0f; }
	// With an end at 17 and the time at 15 this gives 2. Once the end has passed it gives 0.0001
	// instead of 0, because 0 is the answer for an actor with no limit.
	return FMath::Max((float)(LifeSpanEndTime - World->GetTimeSeconds()), 0.0001f);
}

void AActor::PostLoad()
{
	Super::PostLoad();
	// A component that could not be loaded leaves a null entry, which is removed so the list holds
	// real components.
	InstanceComponents.RemoveAll([](const UActorComponent* Component) { return Component == nullptr; });
}

void AActor::PostEditUndo()
{
	Super::PostEditUndo();
	// An actor whose destruction was undone is whole again.
	if (IsValid(this)) { bActorIsBeingDestroyed = false; }
	// Undo can bring back entries whose component is gone, so the list is tidied as after loading.
	InstanceComponents.RemoveAll([](const UActorComponent* Component) { return Component == nullptr; });
}

// Only a root body under physics simulation has a velocity here; an actor moved through the
// setters reports zero.
FVector AActor::GetVelocity() const
{
	const UPrimitiveComponent* Body = Cast<UPrimitiveComponent>(RootComponent);
	return Body && Body->IsSimulatingPhysics() ? Body->GetPhysicsLinearVelocity() : FVector::ZeroVector;
}
