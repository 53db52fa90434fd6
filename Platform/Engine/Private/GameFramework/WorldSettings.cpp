#include "GameFramework/WorldSettings.h"

#include "Components/SceneComponent.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(AWorldSettings,
	Class.Property(TEXT("KillZ"), &ThisClass::KillZ, CPF_Edit);
	Class.Property(TEXT("bEnableWorldBoundsChecks"), &ThisClass::bEnableWorldBoundsChecks, CPF_Edit);
	Class.Property(TEXT("bGlobalGravitySet"), &ThisClass::bGlobalGravitySet, CPF_Edit);
	Class.Property(TEXT("GlobalGravityZ"), &ThisClass::GlobalGravityZ, CPF_Edit);
	Class.Property(TEXT("bEnableWorldComposition"), &ThisClass::bEnableWorldComposition);
	Class.Property(TEXT("bEnableWorldPartition"), &ThisClass::bEnableWorldPartition);
	Class.Property(TEXT("WorldToMeters"), &ThisClass::WorldToMeters, CPF_Edit);
)

AWorldSettings::AWorldSettings(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
}

float AWorldSettings::GetGravityZ() const
{
	return bGlobalGravitySet ? GlobalGravityZ : GetDefault<UPhysicsSettings>()->DefaultGravityZ;
}
