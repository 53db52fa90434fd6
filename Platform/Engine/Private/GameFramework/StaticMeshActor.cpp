/*
 * An actor built around one static mesh component, which is also its root, so moving the actor
 * moves the mesh. It starts out static, with the BlockAll collision profile.
 */
#include "Engine/StaticMeshActor.h"

#include "Components/StaticMeshComponent.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(AStaticMeshActor,
	Class.Property(TEXT("StaticMeshComponent"), &ThisClass::StaticMeshComponent);
)

AStaticMeshActor::AStaticMeshActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	// Made once: every spawned actor would look the texts up in the name table again.
	static const FName ComponentName(TEXT("StaticMeshComponent0"));
	static const FName BlockAll(TEXT("BlockAll"));
	StaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>(ComponentName);
	StaticMeshComponent->SetCollisionProfileName(BlockAll);
	StaticMeshComponent->Mobility = EComponentMobility::Static;
	RootComponent = StaticMeshComponent;
}

// Goes through the component's setter, whereas the constructor writes the field directly; without
// a component nothing happens.
void AStaticMeshActor::SetMobility(EComponentMobility::Type InMobility)
{
	if (StaticMeshComponent) { StaticMeshComponent->SetMobility(InMobility); }
}
