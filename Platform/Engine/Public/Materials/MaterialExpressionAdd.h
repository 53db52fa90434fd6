// UMaterialExpressionAdd: A plus B; an unlinked input uses its constant.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Holds the two links and two fallback numbers of a sum node, and hands the links out by position
// through GetInputs.
UCLASS()
class ENGINE_API UMaterialExpressionAdd : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionAdd, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionAdd() = default;
	explicit UMaterialExpressionAdd(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	// Index 0 is A and index 1 is B, an order GetInputName has to match.
	TArray<FExpressionInput*> GetInputs() override { return {&A, &B}; }
	FName GetInputName(int32 InputIndex) const override;

	FExpressionInput A;
	FExpressionInput B;
	// With only A linked the defaults give A + 1; with only B linked, 0 + B leaves B unchanged.
	float ConstA = 0.0f;
	float ConstB = 1.0f;
};
