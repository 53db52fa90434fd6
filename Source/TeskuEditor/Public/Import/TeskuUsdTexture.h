// FTeskuUsdTexture: one image input of a package material.
#pragma once

#include "CoreMinimal.h"

/** One image input of a material slot, as the package reader finds it. */
struct TESKUEDITOR_API FTeskuUsdTexture
{
	FTeskuUsdTexture();
	FTeskuUsdTexture(const FTeskuUsdTexture& Other);
	FTeskuUsdTexture(FTeskuUsdTexture&& Other);
	FTeskuUsdTexture& operator=(const FTeskuUsdTexture& Other);
	FTeskuUsdTexture& operator=(FTeskuUsdTexture&& Other);
	~FTeskuUsdTexture();

	/** "albedo", "metallic", "roughness", "normal", "ior", "occlusion", "emissive" or "opacity". */
	FString Channel;
	/** Resolved path of the image (inside the package for a USDZ); as written when it does not resolve. */
	FString Path;
	/** The image file's bytes, filled only when the reader is asked for them. */
	TArray<uint8> Bytes;
	/** The authored source colour space; empty when not authored. */
	FString ColorSpace;
	float Scale = 1.0f;
	float Bias = 0.0f;
	bool bHasScaleBias = false;
};
