// UMaterialExpressionConstant3Vector: a constant colour; outputs RGB, R, G, B.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Supplies a fixed colour as a leaf of the graph: it has no inputs, and links pick the whole
// colour or one channel by output index.
UCLASS()
class ENGINE_API UMaterialExpressionConstant3Vector : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionConstant3Vector, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionConstant3Vector();
	explicit UMaterialExpressionConstant3Vector(const FObjectInitializer& ObjectInitializer);

	// Starts as black with alpha 1; alpha has no output of its own.
	FLinearColor Constant = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
};
