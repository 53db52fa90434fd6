// UMaterialExpressionStaticSwitchParameter: a named switch that passes its True or its False input on.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionStaticBoolParameter.h"

UCLASS()
class ENGINE_API UMaterialExpressionStaticSwitchParameter : public UMaterialExpressionStaticBoolParameter
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionStaticSwitchParameter, UMaterialExpressionStaticBoolParameter, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionStaticSwitchParameter() = default;
	explicit UMaterialExpressionStaticSwitchParameter(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionStaticBoolParameter(ObjectInitializer) {}

	TArray<FExpressionInput*> GetInputs() override { return {&A, &B}; }
	/** "True" and "False", as the editor labels them. */
	FName GetInputName(int32 InputIndex) const override;

	/** Taken when the switch is on. */
	FExpressionInput A;
	/** Taken when the switch is off. */
	FExpressionInput B;
};
