// UMaterialExpressionScalarParameter: a named number that instances can override.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionParameter.h"

// Adds a float default and slider bounds to the named parameter base, from which it takes its name
// handling; it has no inputs.
UCLASS()
class ENGINE_API UMaterialExpressionScalarParameter : public UMaterialExpressionParameter
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionScalarParameter, UMaterialExpressionParameter, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionScalarParameter() = default;
	explicit UMaterialExpressionScalarParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionParameter(ObjectInitializer) {}

	float DefaultValue = 0.0f;
	// Both bounds start at 0, and nothing in this class clamps DefaultValue to them.
	float SliderMin = 0.0f;
	float SliderMax = 0.0f;
};
