// UWorldPartition: the partition of an open-world level, an object inside its world. Here it holds
// the level's Data Layer instances (the engine keeps them on a world data layers actor).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class UDataLayerInstance;

UCLASS()
class ENGINE_API UWorldPartition : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UWorldPartition, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UWorldPartition() = default;
	explicit UWorldPartition(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The level's Data Layer instances, in creation order. */
	TArray<TObjectPtr<UDataLayerInstance>> DataLayerInstances;
};
