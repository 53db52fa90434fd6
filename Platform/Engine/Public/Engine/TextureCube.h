// UTextureCube: a cube map: six square faces (+X, -X, +Y, -Y, +Z, -Z) as the slices of its source.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Texture.h"

UCLASS()
class ENGINE_API UTextureCube : public UTexture
{
	GENERATED_BODY()
	DECLARE_CLASS(UTextureCube, UTexture, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTextureCube() = default;
	explicit UTextureCube(const FObjectInitializer& ObjectInitializer) : UTexture(ObjectInitializer) {}

	/** The side of one face; 0 without a source of six slices. */
	int32 GetSizeX() const { return Source.GetNumSlices() == 6 ? Source.GetSizeX() : 0; }
	int32 GetSizeY() const { return Source.GetNumSlices() == 6 ? Source.GetSizeY() : 0; }
};
