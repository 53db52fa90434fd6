// FTeskuAssetRecordWriter: the one place an import fills a mesh's asset record: identity, the
// enrichment, what the package reader found, physics, lineage, the source digest, gameplay tags
// and search tags. Game thread.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
class UTeskuAssetUserData;
struct FTeskuImportOptions;
struct FTeskuUsdAssetInfo;

class TESKUEDITOR_API FTeskuAssetRecordWriter
{
public:
	/** The version of the import that writes records now. */
	static constexpr int32 ImportVersion = 1;

	/** Creates or updates the mesh's record (looks, originals, slot records and the geometry key kept); null for a null mesh. */
	static UTeskuAssetUserData* WriteAssetRecord(UStaticMesh* Mesh, const FTeskuUsdAssetInfo& Info, const FTeskuImportOptions& Options, const FString& SourcePath,
		float EstimatedMassKg, bool bAddGameplayTags, TArray<FString>& Warnings);
	/** A package density (stage units) in kg/m^3; 0 when the result is not a finite float. */
	static float DensityToKgM3(float Density, double KilogramsPerUnit, double MetersPerUnit);
};
