/*
 * Spawns an actor of a chosen class at the component's place, attaches it and removes it along
 * with the component. At most one child is held at a time.
 */
#include "Components/ChildActorComponent.h"

#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "UObject/PropertyTable.h"

// The class is not stored: a loaded component keeps the child actor it was saved with.
IMPLEMENT_CLASS(UChildActorComponent,
	Class.Property(TEXT("ChildActor"), &ThisClass::ChildActor);
)

void UChildActorComponent::SetChildActorClass(TSubclassOf<AActor> InClass)
{
	ChildActorClass = InClass.Get();
	// Before registration only the class is remembered.
	if (IsRegistered()) { CreateChildActor(); }
}

void UChildActorComponent::CreateChildActor()
{
	// The old child goes first, so setting a null class simply removes it.
	DestroyChildActor();
	AActor* Owner = GetOwner();
	UWorld* World = GetWorld();
	if (!ChildActorClass || !Owner || !World) { return; }
	FActorSpawnParameters Params;
	Params.Owner = Owner;
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FTransform Transform = GetComponentTransform();
	ChildActor = World->SpawnActor(ChildActorClass, &Transform, Params);
	// The child was spawned at this component's world transform, so attaching must not move it.
	if (ChildActor) { ChildActor->AttachToComponent(this, FAttachmentTransformRules::KeepWorldTransform); }
}

void UChildActorComponent::DestroyChildActor()
{
	if (ChildActor && IsValid(ChildActor))
	{
		if (UWorld* World = ChildActor->GetWorld()) { World->DestroyActor(ChildActor); }
	}
	ChildActor = nullptr;
}

void UChildActorComponent::DestroyComponent(bool bPromoteChildren)
{
	// Done while the component still has its owner and is valid; the base class ends both.
	DestroyChildActor();
	Super::DestroyComponent(bPromoteChildren);
}
