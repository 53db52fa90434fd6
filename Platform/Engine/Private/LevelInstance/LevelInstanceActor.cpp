/*
 * Actors that stand for another level: one refers to it by a soft pointer, the packed kind also
 * gives access to its instanced mesh components.
 */
#include "LevelInstance/LevelInstanceActor.h"

#include "Components/InstancedStaticMeshComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/World.h"
#include "PackedLevelActor/PackedLevelActor.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(ALevelInstance,
	Class.Property(TEXT("WorldAsset"), &ThisClass::WorldAsset, CPF_Edit);
)
IMPLEMENT_CLASS(APackedLevelActor)

ALevelInstance::ALevelInstance(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
}

FString ALevelInstance::GetWorldAssetPackage() const
{
	// Drops the object name: "/Game/Kits/House.House" gives "/Game/Kits/House".
	return WorldAsset.ToSoftObjectPath().GetLongPackageName();
}

// Only stores the reference and always returns true; nothing is loaded or checked.
bool ALevelInstance::SetWorldAsset(TSoftObjectPtr<UWorld> InWorldAsset)
{
	WorldAsset = MoveTemp(InWorldAsset);
	return true;
}

TArray<UInstancedStaticMeshComponent*> APackedLevelActor::GetPackedComponents() const
{
	TArray<UInstancedStaticMeshComponent*> Components;
	GetComponents(Components);
	return Components;
}
