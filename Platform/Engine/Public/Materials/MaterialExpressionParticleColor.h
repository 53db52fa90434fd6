// UMaterialExpressionParticleColor: the colour a particle carries (sprites and mesh particles);
// outputs RGB, R, G, B, A and RGBA.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"

UCLASS()
class ENGINE_API UMaterialExpressionParticleColor : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionParticleColor, UMaterialExpression, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionParticleColor();
	explicit UMaterialExpressionParticleColor(const FObjectInitializer& ObjectInitializer);
};
