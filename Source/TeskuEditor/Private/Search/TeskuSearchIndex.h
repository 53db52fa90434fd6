// FTeskuSearchIndex: the asset-registry tags of an imported mesh, stored as its package metadata so
// that meshes can be found by their looks and geometry without loading them.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
class UTeskuAssetUserData;

class TESKUEDITOR_API FTeskuSearchIndex
{
public:
	/**
	 * Fills the record's missing geometry key, then stores every tag whose value changed (compared
	 * without case) and marks the package dirty when one did. False, with nothing written, for a
	 * mesh without record or without the editor's asset subsystem.
	 */
	static bool WriteTags(UStaticMesh* Mesh);

	/** The look tags of the record: "TeskuLooks", "TeskuLookAssetIds", "TeskuDefaultLookAssetId" and "TeskuGeometryKey". */
	static TArray<TPair<FName, FString>> ComputeLookTags(const UTeskuAssetUserData& Record);
};
