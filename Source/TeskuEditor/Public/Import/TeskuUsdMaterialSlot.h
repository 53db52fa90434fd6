// FTeskuUsdMaterialSlot: one material a package binds.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuUsdTexture.h"

/** One bound material of a package; the defaults are what a slot keeps when the material authors nothing. */
struct TESKUEDITOR_API FTeskuUsdMaterialSlot
{
	FTeskuUsdMaterialSlot();
	FTeskuUsdMaterialSlot(const FTeskuUsdMaterialSlot& Other);
	FTeskuUsdMaterialSlot(FTeskuUsdMaterialSlot&& Other);
	FTeskuUsdMaterialSlot& operator=(const FTeskuUsdMaterialSlot& Other);
	FTeskuUsdMaterialSlot& operator=(FTeskuUsdMaterialSlot&& Other);
	~FTeskuUsdMaterialSlot();

	/** The material prim's name; "default" when the package has exactly one slot. */
	FString SlotName;
	FString MaterialPath;
	/** Meshes and face subsets that bind this material, each once. */
	TArray<FString> BoundPrimPaths;
	TArray<FTeskuUsdTexture> Textures;
	FLinearColor BaseColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	float Metallic = 0.0f;
	float Roughness = 0.5f;
	float Ior = 1.5f;
	float Opacity = 1.0f;

	/** The first texture of that channel, compared without case; null when there is none. */
	const FTeskuUsdTexture* FindTexture(const TCHAR* InChannel) const;
};
