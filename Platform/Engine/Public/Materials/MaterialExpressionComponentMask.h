// UMaterialExpressionComponentMask: keeps the chosen channels of its input.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Pairs one link with four independent channel flags, so the width of the result depends on how
// many flags are set.
UCLASS()
class ENGINE_API UMaterialExpressionComponentMask : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionComponentMask, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionComponentMask() = default;
	explicit UMaterialExpressionComponentMask(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	TArray<FExpressionInput*> GetInputs() override { return {&Input}; }
	// An index other than 0, negative ones included, gives NAME_None, in step with the single
	// entry of GetInputs.
	FName GetInputName(int32 InputIndex) const override { return InputIndex == 0 ? FName(TEXT("Input")) : NAME_None; }

	FExpressionInput Input;
	// A new node selects no channel; setting R and G on an RGB input keeps two.
	bool R = false;
	bool G = false;
	bool B = false;
	bool A = false;
};
