// UMaterialExpressionMultiply: A times B; an unlinked input uses its constant.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Holds the two links and two fallback factors of a product node, and hands the links out by
// position through GetInputs.
UCLASS()
class ENGINE_API UMaterialExpressionMultiply : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionMultiply, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionMultiply() = default;
	explicit UMaterialExpressionMultiply(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	// GetInputName must keep this order: 0 for A, 1 for B.
	TArray<FExpressionInput*> GetInputs() override { return {&A, &B}; }
	FName GetInputName(int32 InputIndex) const override;

	FExpressionInput A;
	FExpressionInput B;
	// With only A linked the defaults give A * 1, so A passes unchanged; with only B linked, 0 * B
	// gives 0.
	float ConstA = 0.0f;
	float ConstB = 1.0f;
};
