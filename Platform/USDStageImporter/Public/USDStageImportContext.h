// FUsdStageImportContext: one stage import: where it comes from, where its assets go, its options,
// and what it made.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UsdWrappers/UsdStage.h"

class AActor;
struct FUsdStageImportGeometry;
class UUsdStageImportOptions;
class UWorld;

struct USDSTAGEIMPORTER_API FUsdStageImportContext
{
	/** The world the scene actor goes into; none is made without one. */
	UWorld* World = nullptr;
	/** The file the stage is read from when Stage is not set. */
	FString FilePath;
	/** The content folder of the assets, ending in "/". */
	FString PackagePath;
	/** The name of the asset when the import makes exactly one; else assets are named after their prims. */
	FString ObjectName;
	EObjectFlags ImportObjectFlags = RF_Public | RF_Standalone | RF_Transactional;
	UUsdStageImportOptions* ImportOptions = nullptr;
	/** No options dialog. */
	bool bIsAutomated = false;
	/** Open FilePath through the stage cache when Stage is not set. */
	bool bReadFromStageCache = false;
	/** An already opened stage to import; it is used as it is (its session layer included). */
	UE::FUsdStage Stage;

	/** The import's geometry, worked out ahead by UUsdStageImporter::TranslateGeometry; when set,
	 *  ImportFromFile makes its assets from it instead of reading the stage's meshes itself. */
	TSharedPtr<FUsdStageImportGeometry> Geometry;

	/** The actor standing for the stage in World, when the import made one. */
	AActor* SceneActor = nullptr;
	/** Every asset made, in the importer's order. */
	TArray<UObject*> ImportedAssets;

	/** Fills the names and flags; false when the package path is not a content path. */
	bool Init(const FString& InName, const FString& InFilePath, const FString& InInitialPackagePath, EObjectFlags InFlags,
		bool bInIsAutomated);
};
