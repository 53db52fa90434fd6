// UTextureRenderTarget2D: a texture that scene captures draw into and code reads back.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Texture.h"
#include "Templates/UniquePtr.h"

class FTextureRenderTargetResource;

enum ETextureRenderTargetFormat : uint8
{
	RTF_R8,
	RTF_RG8,
	RTF_RGBA8,
	RTF_RGBA8_SRGB,
	RTF_R16f,
	RTF_RG16f,
	RTF_RGBA16f,
	RTF_R32f,
	RTF_RG32f,
	RTF_RGBA32f,
	RTF_RGB10A2,
	RTF_MAX,
};
DECLARE_ENUM(ETextureRenderTargetFormat, ENGINE_API)

UCLASS()
class ENGINE_API UTextureRenderTarget2D : public UTexture
{
	GENERATED_BODY()
	DECLARE_CLASS(UTextureRenderTarget2D, UTexture, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	/** The largest side a target may have. */
	static constexpr int32 MaxSize = 16384;

	UTextureRenderTarget2D();
	explicit UTextureRenderTarget2D(const FObjectInitializer& ObjectInitializer);
	~UTextureRenderTarget2D() override;

	/** Sizes the target in its format and makes its resource. */
	void InitAutoFormat(uint32 InSizeX, uint32 InSizeY);
	/** Makes the resource again at the current size now, cleared to ClearColor when asked. */
	void UpdateResourceImmediate(bool bClearRenderTarget = true);
	/** The resource; null before one was made, for a size the renderer refuses, or when making it failed. */
	FTextureRenderTargetResource* GameThread_GetRenderTargetResource() const { return Resource.Get(); }

	float GetSurfaceWidth() const override { return (float)SizeX; }
	float GetSurfaceHeight() const override { return (float)SizeY; }

	int32 SizeX = 0;
	int32 SizeY = 0;
	ETextureRenderTargetFormat RenderTargetFormat = RTF_RGBA16f;
	FLinearColor ClearColor = FLinearColor(0.0f, 1.0f, 0.0f, 1.0f);
	bool bAutoGenerateMips = false;

private:
	void MakeResource(bool bClear);

	TUniquePtr<FTextureRenderTargetResource> Resource;
};
