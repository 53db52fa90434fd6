/*
 * Creates the mesh component at construction and makes it the root, so the actor's placement is
 * the mesh's.
 */
#include "DynamicMeshActor.h"

#include "Components/DynamicMeshComponent.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(ADynamicMeshActor,
	Class.Property(TEXT("DynamicMeshComponent"), &ThisClass::DynamicMeshComponent);
)

ADynamicMeshActor::ADynamicMeshActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	DynamicMeshComponent = CreateDefaultSubobject<UDynamicMeshComponent>(TEXT("DynamicMeshComponent"));
	RootComponent = DynamicMeshComponent;
}
