// UMaterialExpressionConstant: one number.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Stores a scalar for other nodes to link to; it overrides neither GetInputs nor GetInputName, so
// it keeps the base's empty input list and is a leaf of the graph.
UCLASS()
class ENGINE_API UMaterialExpressionConstant : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionConstant, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionConstant() = default;
	explicit UMaterialExpressionConstant(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	float R = 0.0f;
};
