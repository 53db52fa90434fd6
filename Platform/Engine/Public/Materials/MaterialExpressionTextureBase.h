// UMaterialExpressionTextureBase: the base of nodes that refer to a texture, with the way it is sampled.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"
#include "Materials/MaterialExpression.h"

UCLASS(abstract)
class ENGINE_API UMaterialExpressionTextureBase : public UMaterialExpression
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialExpressionTextureBase, UMaterialExpression, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UMaterialExpressionTextureBase() = default;
	explicit UMaterialExpressionTextureBase(const FObjectInitializer& ObjectInitializer) : UMaterialExpression(ObjectInitializer) {}

	UTexture* GetReferencedTexture() const override { return Texture; }
	/** The sampler type that suits the texture's settings (normal maps, masks, grayscale, sRGB). */
	static EMaterialSamplerType GetSamplerTypeForTexture(const UTexture* Texture, bool bForceNoVT = false);
	/** Sets the sampler type from the texture. */
	void AutoSetSampleType();

	UTexture* Texture = nullptr;
	EMaterialSamplerType SamplerType = SAMPLERTYPE_Color;
	bool IsDefaultMeshpaintTexture = false;
};
