// FTeskuLibraryTile: one tile of the Library tab, made by its rebuild and shared by the tile view,
// the tile widgets and drags.
#pragma once

#include "CoreMinimal.h"

struct FTeskuLibraryTile
{
	/** The service asset id. */
	FString Id;
	/** The asset's name, or its raw name when that is empty. */
	FString Name;
	/** The thumbnail file on disk; empty while there is none. */
	FString ThumbnailPath;
	FString Category;
	bool bMinted = false;
	/** The service is still minting it. */
	bool bPending = false;
	/** Its package is already on this computer. */
	bool bDownloaded = false;
	bool bMaterial = false;
	/** Object path of what was imported from it here; empty when it is not in the project. */
	FString LocalPath;
	/** Lower-case text the filter box matches. */
	FString SearchText;
	/** How many tiles the rebuild had made before this one: the arrival order. */
	int32 Order = 0;
	/** In the whole-library listing. */
	bool bListed = false;
	/** Position among the visible tiles; -1 when not shown. */
	int32 ViewIndex = -1;
	/** Names of library assets imported as looks of the same mesh and merged into this tile. */
	TArray<FString> LookNames;
	bool bFindResult = false;
	FString Verdict;
	double Score = 0.0;
	double TextScore = -1.0;
	double ImageScore = -1.0;
	TArray<FString> ProjectIds;
	bool bFavourite = false;
	/** A newer version of the imported asset; empty when there is none. */
	FString NewerAssetId;
	/** Facet values by facet key, shared by the tiles of one rebuild whose values are the same; null for none. */
	TSharedPtr<const TMap<FString, TArray<FString>>> Facets;
};
