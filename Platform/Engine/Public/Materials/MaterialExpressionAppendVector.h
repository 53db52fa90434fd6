// UMaterialExpressionAppendVector: the channels of A followed by those of B.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

// Joins two linked values into one wider value; unlike the add and multiply nodes it declares no
// constants to stand in for a missing link.
UCLASS()
class ENGINE_API UMaterialExpressionAppendVector : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionAppendVector, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionAppendVector() = default;
	explicit UMaterialExpressionAppendVector(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	TArray<FExpressionInput*> GetInputs() override { return {&A, &B}; }
	FName GetInputName(int32 InputIndex) const override;

	// Order matters: a two-channel A and a one-channel B give three channels, with B's in third
	// place.
	FExpressionInput A;
	FExpressionInput B;
};
