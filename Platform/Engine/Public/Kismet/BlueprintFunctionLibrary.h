// UBlueprintFunctionLibrary: the base of classes that only hold static functions for Blueprints.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class ENGINE_API UBlueprintFunctionLibrary : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UBlueprintFunctionLibrary, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UBlueprintFunctionLibrary() = default;
	explicit UBlueprintFunctionLibrary(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};
