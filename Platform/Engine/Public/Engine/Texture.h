// UTexture: the base of every texture asset: its source pixels and the settings the engine builds
// them with (colour space, compression, texture group, mips, size limit, green-channel flip).
#pragma once

#include "CoreMinimal.h"
#include "Engine/TextureDefines.h"
#include "Engine/TextureSource.h"
#include "UObject/Object.h"

class UAssetImportData;

UCLASS(abstract)
class ENGINE_API UTexture : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTexture, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTexture() = default;
	explicit UTexture(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Width and height of what is drawn: the source's size under the size limit (halved per skipped mip). */
	virtual float GetSurfaceWidth() const;
	virtual float GetSurfaceHeight() const;
	/** Stand-in of the render resource: counts rebuilds of the platform data. */
	void UpdateResource();
	int32 GetResourceUpdateCount() const { return ResourceUpdateCount; }

	void PostInitProperties() override;
	void PostLoad() override;

	FTextureSource Source;
	/** Colour data in sRGB gamma; off for masks, normals and other data. */
	bool SRGB = true;
	TextureCompressionSettings CompressionSettings = TC_Default;
	TextureGroup LODGroup = TEXTUREGROUP_World;
	TextureMipGenSettings MipGenSettings = TMGS_FromTextureGroup;
	TextureFilter Filter = TF_Default;
	/** The longest side the built texture may have; 0 for no limit. */
	int32 MaxTextureSize = 0;
	/** Flips normal maps made with the other green convention. */
	bool bFlipGreenChannel = false;
	bool CompressionNoAlpha = false;
	bool bPreserveBorder = false;
	int32 LODBias = 0;
	FLinearColor AdjustBrightness = FLinearColor::White;
	UAssetImportData* AssetImportData = nullptr;

private:
	int32 ResourceUpdateCount = 0;
};
