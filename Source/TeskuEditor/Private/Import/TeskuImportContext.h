// FTeskuImportContext: the working state of one import as its later steps read and fill it.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuImportResult.h"
#include "Import/TeskuImportedMesh.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "TeskuImportSlotMaterials.h"
#include "TeskuStagedMesh.h"

class UObject;
class UPhysicalMaterial;
class UStaticMesh;

struct FTeskuImportContext
{
	FTeskuImportOptions Opts;
	/** Opts with the outliner folder filled, for placing. */
	FTeskuImportOptions PlaceOpts;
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
	/** The import root, without a trailing "/". */
	FString Root;
	FString MeshName;
	FString ObjectPath;
	/** The mesh a re-import updates, and its entity tag. */
	UStaticMesh* ReimportMesh = nullptr;
	FString EntityTag;
	/** A mesh that already carries a look made from this asset id, and that look's name. */
	UStaticMesh* LookHolder = nullptr;
	FString LookName;
	FString StagingFolder;
	TArray<FTeskuStagedMesh> Staged;
	/** Staged meshes whose geometry went into existing meshes. */
	TArray<UObject*> ReplacedStaged;
	TArray<FString> UsedNames;
	FTeskuSlotMaterialCache MaterialCache;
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
