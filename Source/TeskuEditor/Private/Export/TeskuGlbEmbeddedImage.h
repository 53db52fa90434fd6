// FTeskuGlbEmbeddedImage: what the read-back embeds for one slot, taken from its slot source on the
// game thread so the file can be patched on any thread.
#pragma once

#include "CoreMinimal.h"

class UTexture;

struct FTeskuGlbEmbeddedImage
{
	/** The texture the image was made from, only compared with others (never read); null for a tint. */
	const UTexture* Texture = nullptr;
	FString TextureName;
	/** 8-bit sRGB; its alpha is not used. */
	FColor Tint = FColor(204, 204, 204, 255);
	/** The PNG; null for a texture without readable pixels, and for a tint whose solid image is made when patching. */
	TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe> Png;
};
