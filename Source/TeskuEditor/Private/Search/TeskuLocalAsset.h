// FTeskuLocalAsset: one imported service asset as its registry tags describe it, in typed form;
// nothing of the asset is loaded to make it.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuLocalAsset
{
	/** The registry entry it was read from. */
	FAssetData AssetData;
	FString AssetId;
	FString LibraryAssetId;
	FString DefaultLookAssetId;
	/** The stored name, else the asset's name without "SM_" and with spaces for "_". */
	FString Name;
	FString Project;
	/** As a token. */
	FString Category;
	FString Subcategory;
	/** "sim_ready", "colliders_only", "visual_only" or empty. */
	FString SimReady;
	/** "30 x 20 x 45". */
	FString DimensionsCm;
	/** Tokens. */
	TArray<FString> Materials;
	TArray<FString> Substrates;
	TArray<FString> Finishes;
	TArray<FString> Conditions;
	TArray<FString> Cleanliness;
	TArray<FString> Placements;
	TArray<FString> Keywords;
	/** Lower-case words the text search looks in. */
	FString SearchText;
	float SizeCm = 0.0f;
	float MassKg = 0.0f;
	int32 Looks = 0;
	bool bMinted = false;
	bool bNeedsReview = false;
	/** The tags are of the current format. */
	bool bIndexed = false;

	/** Reads the asset from its registry tags; missing or malformed tags read as empty, 0 or false. */
	static FTeskuLocalAsset FromAssetData(const FAssetData& Entry);
	/** "/Game/Props/SM_Chair.SM_Chair". */
	FString ObjectPath() const;
	/** The size band of SizeCm: "small", "medium", "large" or empty. */
	FString SizeBand() const;
};
