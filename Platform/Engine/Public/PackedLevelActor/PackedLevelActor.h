// APackedLevelActor: a level instance whose static meshes are baked into instanced mesh
// components, one per mesh, so it is cheap to place many times.
#pragma once

#include "CoreMinimal.h"
#include "LevelInstance/LevelInstanceActor.h"

class UInstancedStaticMeshComponent;

UCLASS()
class ENGINE_API APackedLevelActor : public ALevelInstance
{
	GENERATED_BODY()
	DECLARE_CLASS(APackedLevelActor, ALevelInstance, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APackedLevelActor() = default;
	explicit APackedLevelActor(const FObjectInitializer& ObjectInitializer) : ALevelInstance(ObjectInitializer) {}

	/** The instanced mesh components, one per static mesh of the level. */
	TArray<UInstancedStaticMeshComponent*> GetPackedComponents() const;
};
