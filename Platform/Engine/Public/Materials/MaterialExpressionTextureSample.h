// UMaterialExpressionTextureSample: samples a texture at coordinates (UV channel 0 unless linked);
// outputs RGB, R, G, B, A and RGBA.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpressionTextureBase.h"

UCLASS()
class ENGINE_API UMaterialExpressionTextureSample : public UMaterialExpressionTextureBase
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionTextureSample, UMaterialExpressionTextureBase, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionTextureSample();
	explicit UMaterialExpressionTextureSample(const FObjectInitializer& ObjectInitializer);

	TArray<FExpressionInput*> GetInputs() override { return {&Coordinates, &TextureObject}; }
	FName GetInputName(int32 InputIndex) const override;

	FExpressionInput Coordinates;
	/** A texture object node that replaces Texture when linked. */
	FExpressionInput TextureObject;
	/** The UV channel read when Coordinates is not linked. */
	int32 ConstCoordinate = 0;
};
