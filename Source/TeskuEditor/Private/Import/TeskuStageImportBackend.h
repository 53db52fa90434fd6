// FTeskuStageImportBackend: turns the geometry of one service package into static meshes in a
// staging folder: it opens the stage privately (or takes the one the reader opened for it), chooses the root and what collapses (in the stage's
// session layer only), runs the engine's USD importer, and makes the meshes agree with where the
// package places its geometry: one baked mesh, one merged mesh, kept parts or entity meshes.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "TeskuStagedMesh.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/stage.h"

class UStaticMesh;
class UWorld;

class FTeskuStageImportBackend
{
public:
	/** True for the kinds "assembly" and "group", ignoring case. */
	static bool IsAssemblyOrGroupKind(const FString& Kind);

	/**
	 * The import into the editor's world: PackageFile as the caller got it, the reader's findings
	 * (its root path and root kind), meshes made under StagingFolder (which the caller owns),
	 * warnings appended. Fails without the editor or its world. Game thread only.
	 */
	static TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> Import(const FString& PackageFile, const FTeskuUsdAssetInfo& Info,
		const FString& StagingFolder, const FString& MeshName, TArray<FString>& Warnings, bool bKeepParts, const pxr::UsdStageRefPtr& ReadStage = {});

	/**
	 * The import into a world, after the editor's checks: PackageFile as the caller got it,
	 * DefaultPrimPath and RootKind as the package reader found them, meshes made under
	 * StagingFolder (which the caller owns), warnings appended. ReadStage, when given, is the stage the
	 * reader opened from the file for this import, used instead of opening it again. Game thread only.
	 */
	static TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> ImportInWorld(UWorld* World, const FString& PackageFile, const FString& DefaultPrimPath,
		const FString& RootKind, const FString& StagingFolder, const FString& MeshName, TArray<FString>& Warnings, bool bKeepParts,
		const pxr::UsdStageRefPtr& ReadStage = {});

	/** The default prim, else the prim the reader took as root, else the first root prim. */
	static pxr::UsdPrim FindRootPrim(const pxr::UsdStageRefPtr& Stage, const FString& DefaultPrimPath);

	/**
	 * Runs the engine's importer on the open stage into the staging folder: the static meshes it made,
	 * in its order. The stage's meshes are read on a job worker (kind GeometryJobKind) while the loop
	 * runs; the Cancelled error when that job was cancelled, and then nothing is made.
	 */
	static TValueOrError<TArray<UStaticMesh*>, FTeskuError> RunImporter(const pxr::UsdStageRefPtr& Stage, UWorld* World, const FString& FullPath, const FString& StagingFolder,
		const FString& MeshName, bool bImportMaterials, bool bCollapse);

	static const TCHAR* GeometryJobKind() { return TEXT("import_geometry"); }
	/** Runs on the worker before the stage's meshes are read; tests cancel there. */
	static void SetBeforeGeometryForTesting(TFunction<void()> Hook);
};
