// UDataAsset: an asset that holds only data, made from a class the project or a plug-in defines.
// UPrimaryDataAsset: one the asset manager can name by its class and asset name.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class ENGINE_API UDataAsset : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UDataAsset, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDataAsset() = default;
	explicit UDataAsset(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};

UCLASS(Abstract)
class ENGINE_API UPrimaryDataAsset : public UDataAsset
{
	GENERATED_BODY()
	DECLARE_CLASS(UPrimaryDataAsset, UDataAsset, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPrimaryDataAsset() = default;
	explicit UPrimaryDataAsset(const FObjectInitializer& ObjectInitializer) : UDataAsset(ObjectInitializer) {}
};
