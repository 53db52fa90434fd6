// FTeskuSceneImportTask and FTeskuSceneImportRequest: what one import_scene_asset job keeps, and
// what it hands to the game thread once the package is downloaded.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuStudioProject.h"
#include "Settings/TeskuEffectiveSettings.h"

struct FTeskuSceneImportRequest
{
	FTeskuStudioProject Project;
	FString PbrAssetId;
	/** The cleaned name: the asset's display name and its actors' label. */
	FString Name;
	FString Collection;
	int32 Copies = 1;
	bool bInstanced = false;
	/** The Outliner folder. */
	FString Folder;
	/** The downloaded model.usdz. */
	FString PackagePath;
	bool bMinted = false;
};

struct FTeskuSceneImportTask
{
	FTeskuEffectiveSettings Settings;
	FTeskuSceneImportRequest Request;
	bool bRequireMinted = true;
};
