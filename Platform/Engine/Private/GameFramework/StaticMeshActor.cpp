#include "Engine/StaticMeshActor.h"

#include "Components/StaticMeshComponent.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(AStaticMeshActor,
	Class.Property(TEXT("StaticMeshComponent"), &ThisClass::StaticMeshComponent);
)

AStaticMeshActor::AStaticMeshActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	StaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>(TEXT("StaticMeshComponent0"));
	StaticMeshComponent->SetCollisionProfileName(TEXT("BlockAll"));
	StaticMeshComponent->Mobility = EComponentMobility::Static;
	RootComponent = StaticMeshComponent;
}

void AStaticMeshActor::SetMobility(EComponentMobility::Type InMobility)
{
	if (StaticMeshComponent) { StaticMeshComponent->SetMobility(InMobility); }
}
