// FTeskuSearchIndex: the asset-registry tags of an imported mesh, stored as its package metadata so
// that meshes can be found by their id, looks and geometry without loading them.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
class UTeskuAssetUserData;

class TESKUEDITOR_API FTeskuSearchIndex
{
public:
	/** Makes the search tags (and "TeskuMaterialAssetId") known as registry-read package metadata; calling again changes nothing. */
	static void RegisterTags();
	/** The tag names RegisterTags makes known, in a fixed order. */
	static const TArray<FName>& TagNames();
	/** True once RegisterTags has made the name known. */
	static bool IsTagRegistered(FName Tag);

	/**
	 * Fills the record's missing geometry key, then stores every tag whose value changed (compared
	 * without case) and marks the package dirty when one did. False, with nothing written, for a
	 * mesh without record or without the editor's asset subsystem.
	 */
	static bool WriteTags(UStaticMesh* Mesh);

	/** Every tag WriteTags stores, from the record alone. */
	static TArray<TPair<FName, FString>> ComputeTags(const UTeskuAssetUserData& Record);
	/** The look tags of the record: "TeskuLooks", "TeskuLookAssetIds", "TeskuDefaultLookAssetId" and "TeskuGeometryKey". */
	static TArray<TPair<FName, FString>> ComputeLookTags(const UTeskuAssetUserData& Record);

	/** The items of a comma list, each trimmed; empty items dropped. */
	static TArray<FString> SplitList(const FString& Text);
};
