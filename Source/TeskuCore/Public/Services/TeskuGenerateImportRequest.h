// FTeskuGenerateImportRequest: what a Create run or the mint watcher hands to the editor's import
// pipeline through the generate service's import hook.
#pragma once

#include "CoreMinimal.h"

struct FTeskuGenerateImportRequest
{
	/** The asset whose package is imported (the textured one). */
	FString AssetId;
	FString ProjectId;
	/** The studio project's name; empty files the asset as ungrouped. */
	FString Project;
	FString Name;
	/** The downloaded package. */
	FString UsdPath;
	/** The package is the finished one, not an early copy. */
	bool bMinted = false;
	/** Place the asset in the level. */
	bool bSpawn = true;
	/** False only for the in-place re-import of a minted package. */
	bool bFreshImport = true;
	/** Update the mesh imported before in place. */
	bool bReimportExisting = false;
	/** The content folder; empty: the import's default for the project. */
	FString Folder;
	FString GraphId;
	/** The mesh node of the run. */
	FString NodeId;
	FString NodeType;
	/** The mesh before it was textured. */
	FString MeshAssetId;
	/** "create" for a Create run, "mint" for the re-import of a minted package. */
	FString Origin = TEXT("create");
};
