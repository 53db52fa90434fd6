// UMaterialExpressionVectorParameter: a named colour that instances can override; outputs RGB, R, G, B, A, RGBA.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionParameter.h"

UCLASS()
class ENGINE_API UMaterialExpressionVectorParameter : public UMaterialExpressionParameter
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionVectorParameter, UMaterialExpressionParameter, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionVectorParameter();
	explicit UMaterialExpressionVectorParameter(const FObjectInitializer& ObjectInitializer);

	FLinearColor DefaultValue = FLinearColor(0.0f, 0.0f, 0.0f, 1.0f);
};
