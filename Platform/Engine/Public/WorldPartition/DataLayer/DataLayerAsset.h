// UDataLayerAsset: the asset a Data Layer instance of a level stands for; levels share it.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"

UCLASS(BlueprintType)
class ENGINE_API UDataLayerAsset : public UDataAsset
{
	GENERATED_BODY()
	DECLARE_CLASS(UDataLayerAsset, UDataAsset, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDataLayerAsset() = default;
	explicit UDataLayerAsset(const FObjectInitializer& ObjectInitializer) : UDataAsset(ObjectInitializer) {}
};
