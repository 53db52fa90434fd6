// UMaterialExpressionTextureSampleParameter2D: the texture parameter of two-dimensional textures.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionTextureSampleParameter.h"

// Makes the abstract texture parameter creatable and adds no state of its own: the name, group and
// sort priority, with the name accessors, are all inherited from the parent class.
UCLASS()
class ENGINE_API UMaterialExpressionTextureSampleParameter2D : public UMaterialExpressionTextureSampleParameter
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionTextureSampleParameter2D, UMaterialExpressionTextureSampleParameter, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionTextureSampleParameter2D() = default;
	explicit UMaterialExpressionTextureSampleParameter2D(const FObjectInitializer& ObjectInitializer) : UMaterialExpressionTextureSampleParameter(ObjectInitializer) {}
};
