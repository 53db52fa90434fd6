// FTeskuImportOptions: the options of one import of a service package.
#pragma once

#include "CoreMinimal.h"

/** The options of one import; the defaults import from the library and place one actor at the origin. */
struct TESKUEDITOR_API FTeskuImportOptions
{
	FTeskuImportOptions();
	FTeskuImportOptions(const FTeskuImportOptions& Other);
	FTeskuImportOptions(FTeskuImportOptions&& Other);
	FTeskuImportOptions& operator=(const FTeskuImportOptions& Other);
	FTeskuImportOptions& operator=(FTeskuImportOptions&& Other);
	~FTeskuImportOptions();

	/** The service's id of the asset; an existing mesh is looked up by it. */
	FString AssetId;
	/** The library's id of the asset; written to the lineage only when set. */
	FString LibraryAssetId;
	FString ProjectId;
	/** The project's name: the folder under the content root ("Ungrouped" when empty). */
	FString ProjectName;
	/** Empty takes the name resolved from the package. */
	FString DisplayName;
	/** Empty takes the project setting, then "/Game/Tesku". */
	FString ContentRoot;
	/** An optional folder level between the project's folder and the asset's own. */
	FString Subfolder;
	/** "library", "create" or "scene_asset": the lineage's origin. */
	FString Origin = TEXT("library");
	bool bSpawn = true;
	/** Where to place, in centimetres. */
	FVector Location = FVector::ZeroVector;
	/** Rotation of the placed actors, in degrees. */
	FRotator Rotation = FRotator::ZeroRotator;
	/** World Outliner folder; empty gives "Tesku/" and the project name. */
	FString OutlinerFolder;
	/** How many actors to place. */
	int32 Copies = 1;
	bool bSave = true;
	/** Update an existing Static Mesh in place instead of importing a new one. */
	bool bReimportExisting = false;
	/** Object path of the mesh to update; empty looks it up by AssetId. */
	FString ReimportTarget;
	bool bSelectAndFocus = true;
	/** A retexture of a mesh already in the project becomes one of its looks. */
	bool bMergeAsLook = true;
	/** Each part of a multi-part package stays a Static Mesh of its own. */
	bool bKeepParts = false;
	bool bSetOnGround = false;
	bool bAlignToSurface = false;
	FString GraphId;
	FString NodeId;
	FString NodeType;
	FString MeshAssetId;
	FString EnrichedAt;
};
