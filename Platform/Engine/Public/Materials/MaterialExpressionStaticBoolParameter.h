// UMaterialExpressionStaticBoolParameter: a named switch fixed when the shader is compiled.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionParameter.h"

// Adds a boolean default to the named parameter base and declares no inputs; the static switch
// parameter derives from it to add two branches.
UCLASS()
class ENGINE_API UMaterialExpressionStaticBoolParameter : public UMaterialExpressionParameter
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionStaticBoolParameter, UMaterialExpressionParameter, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionStaticBoolParameter() = default;
	explicit UMaterialExpressionStaticBoolParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionParameter(ObjectInitializer) {}

	// Inherited by the static switch parameter, where false selects input B.
	bool DefaultValue = false;
};
