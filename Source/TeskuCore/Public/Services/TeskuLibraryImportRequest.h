// FTeskuLibraryImportRequest: what the editor's import hook is given for one library asset.
#pragma once

#include "CoreMinimal.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

struct TESKUCORE_API FTeskuLibraryImportRequest
{
	FString AssetId;
	/** May be empty. */
	FString LibraryAssetId;
	/** The project the asset was resolved in, and its display name. */
	FString ProjectId;
	FString ProjectName;
	/** The asset's display name (its id when it has none). */
	FString Name;
	/** Full path of the package file to import. */
	FString PackagePath;
	/** The service has finished (minted) the asset. */
	bool bMinted = false;
	/** Place the imported asset in the open level. */
	bool bSpawn = true;
	/** Content folder asked for; empty leaves the choice to the import pipeline. */
	FString Folder;
	/** Import over an existing asset, the one at ReimportTarget. */
	bool bReimport = false;
	FString ReimportTarget;
	/** A re-import may become a look of the existing asset. */
	bool bAsLook = true;
	/** Where to place it (centimetres), auto-placed ones already moved along their grid. */
	FVector Location = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	/** Placeholder actor to replace; empty for none. */
	FString Placeholder;
	bool bAlignToSurface = false;
	/** Assets this job has imported as meshes before this one. */
	int32 Index = 0;
	/** Assets in the job. */
	int32 Count = 1;
	bool bKeepParts = false;
	bool bSetGround = false;
};
