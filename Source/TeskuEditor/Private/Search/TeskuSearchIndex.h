// FTeskuSearchIndex: the search tags of an imported mesh, a flat summary of its metadata record kept
// as package metadata and published by the asset registry, so meshes are found without loading them.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
class UTeskuAssetUserData;
enum class ETeskuSimReadyLevel : uint8;

class TESKUEDITOR_API FTeskuSearchIndex
{
public:
	FTeskuSearchIndex() = default;
	FTeskuSearchIndex(const FTeskuSearchIndex&) = default;
	FTeskuSearchIndex(FTeskuSearchIndex&&) = default;
	FTeskuSearchIndex& operator=(const FTeskuSearchIndex&) { return *this; }
	FTeskuSearchIndex& operator=(FTeskuSearchIndex&&) { return *this; }

	/** The version of the tag format; tag sets of an older one are rewritten. */
	static constexpr int32 IndexVersion = 3;
	/** "TeskuIndexVersion". */
	static const FName IndexVersionTag;
	/** The longest search text kept, in UTF-16 units. */
	static constexpr int32 MaxSearchTextLength = 4096;

	/** The thirty tag names, in a fixed order. */
	static const TArray<FName>& TagNames();
	/** Makes the tag names, "TeskuMaterialAssetId" and the import's entity keys published registry tags; calling again changes nothing. */
	static void RegisterTags();

	/**
	 * The tag map of a record: all thirty names, empty where nothing is known. SizeCm is the mesh's
	 * bounding-box extent (used when the record has no dimensions), MassKg its mass (0 when unknown).
	 */
	static TMap<FName, FString> ComputeTags(const UTeskuAssetUserData& Record, const FVector& SizeCm, float MassKg);

	/**
	 * Fills the record's missing geometry key, then stores every tag whose value changed and, when
	 * one did, refreshes the registry's record and marks the package dirty. Never saves. False, with
	 * nothing written, for a mesh without record or without the editor's asset subsystem.
	 */
	static bool WriteTags(UStaticMesh* Mesh);

	/** "sim_ready", "colliders_only", or "visual_only" for that level and any other value. */
	static const TCHAR* SimReadyValue(ETeskuSimReadyLevel Level);
	/** "small" under 30 cm, "medium" up to 150 cm, "large" above; empty when not above 0. */
	static FString SizeBand(float SizeCm);
	/** The items of a comma list, each trimmed; only items that were empty before trimming are dropped. */
	static TArray<FString> SplitList(const FString& List);
	/** The text as a lower-case token of ASCII letters and digits joined by "_". */
	static FString Token(const FString& Text);
};
