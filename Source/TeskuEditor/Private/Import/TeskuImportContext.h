// FTeskuImportContext: the working state of one import as its later steps read and fill it.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportedMesh.h"
#include "Import/TeskuUsdAssetInfo.h"

class UObject;
class UPhysicalMaterial;

struct FTeskuImportContext
{
	FTeskuImportOptions Opts;
	FTeskuUsdAssetInfo Info;
	/** The package file as the caller gave it. */
	FString PackagePath;
	/** The project's folder name ("Ungrouped" without a project). */
	FString ProjectFolder;
	/** The asset's display name. */
	FString DisplayNameText;
	/** The asset's content folder. */
	FString Folder;
	/** The asset name (meshes are "SM_" + Name). */
	FString Name;
	/** Each mesh is one entity (or kept part) of a package that holds several. */
	bool bEntityMode = false;
	bool bKeptPartsMode = false;
	/** The asset's physical material from the physics step; may be null. */
	UPhysicalMaterial* PM = nullptr;
	/** Objects the import saves at its end. */
	TArray<UObject*> SaveList;
	/** The final meshes, in order. */
	TArray<FTeskuImportedMesh> Imported;
	FTeskuImportResult Result;
};
