// UTexture: the base of every texture asset.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(abstract)
class ENGINE_API UTexture : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTexture, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTexture() = default;
	explicit UTexture(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};
