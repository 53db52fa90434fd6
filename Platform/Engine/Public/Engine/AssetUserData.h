// UAssetUserData: data of a project or plug-in attached to an asset or a component.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(abstract)
class ENGINE_API UAssetUserData : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UAssetUserData, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UAssetUserData() = default;
	explicit UAssetUserData(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};
