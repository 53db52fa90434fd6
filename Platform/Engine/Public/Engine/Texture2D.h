// UTexture2D: a two-dimensional texture asset.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Texture.h"

UCLASS()
class ENGINE_API UTexture2D : public UTexture
{
	GENERATED_BODY()
	DECLARE_CLASS(UTexture2D, UTexture, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTexture2D() = default;
	explicit UTexture2D(const FObjectInitializer& ObjectInitializer) : UTexture(ObjectInitializer) {}
};
