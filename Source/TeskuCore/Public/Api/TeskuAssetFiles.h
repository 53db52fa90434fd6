// FTeskuAssetFiles: the download files the service offers for one library asset.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuAssetFiles
{
	/** Address of the first "usdz" file that came with one. */
	FString UsdzUrl;
	/** A "usdz" or "basic_usdz" file was listed, with or without an address. */
	bool bHasPackage = false;
	/** Texture map address by pass name (first address of each pass); keys ignore case. */
	TMap<FString, FString> Maps;

	FTeskuAssetFiles();
	FTeskuAssetFiles(const FTeskuAssetFiles& Other);
	FTeskuAssetFiles(FTeskuAssetFiles&& Other);
	FTeskuAssetFiles& operator=(const FTeskuAssetFiles& Other);
	FTeskuAssetFiles& operator=(FTeskuAssetFiles&& Other);
	~FTeskuAssetFiles();

	/** Maps without a package: a material. A package makes it a model, maps or not. */
	bool IsMaterial() const { return !bHasPackage && Maps.Num() > 0; }
};
