// FTextureRenderTargetResource: the pixels of a render target as the renderer holds them. The
// stand-in keeps 8-bit colours whatever the target's format; reading fails where nothing can render.
#pragma once

#include "CoreMinimal.h"
#include "Math/IntRect.h"
#include "UnrealClient.h"

class ENGINE_API FTextureRenderTargetResource
{
public:
	explicit FTextureRenderTargetResource(FIntPoint InSize);

	FIntPoint GetSizeXY() const { return Size; }
	/** The colours of the rectangle (the whole target for an empty one), row by row; false (and none) when the read fails. */
	bool ReadPixels(TArray<FColor>& OutImageData, FReadSurfaceDataFlags InFlags = FReadSurfaceDataFlags(), FIntRect InRect = FIntRect(0, 0, 0, 0));

	/** Fills the whole target with one colour. */
	void Clear(const FColor& Color);
	/** The renderer's side: replaces every pixel (Pixels holds Size.X * Size.Y colours). */
	void Write(TArray<FColor>&& Pixels);

private:
	FIntPoint Size;
	TArray<FColor> Pixels;
};
