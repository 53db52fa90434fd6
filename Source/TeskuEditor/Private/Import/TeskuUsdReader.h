// FTeskuUsdReader: reads one service package (.usdz, or a plain .usd, .usda or .usdc layer) into
// an FTeskuUsdAssetInfo without changing it: units and axis, the root and its transform ops, meshes
// and triangles, material slots with their preview-surface values and textures, colliders, physics
// materials, rigid body and mass, semantic labels and Q-codes, the enrichment record, bounds in
// metres, the display name and the sim-ready level. Runs on any thread; every call opens its own
// stage, never the stage cache.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdShade/material.h"

struct FTeskuUsdMaterialSlot;

class FTeskuUsdReader
{
public:
	/** The package at Path; texture bytes only when asked. With OutStage, the stage read is kept
	 *  there for a caller that goes on to import it (let it go inside a USD allocator scope). */
	static TValueOrError<FTeskuUsdAssetInfo, FTeskuError> ReadUsdPackage(const FString& Path, bool bReadTextureBytes, pxr::UsdStageRefPtr* OutStage = nullptr);

	/** The whole read of an open stage into Info (whose SourcePath is set); false with the reason. */
	static bool ReadStageInfo(const pxr::UsdStageRefPtr& Stage, FTeskuUsdAssetInfo& Info, bool bReadTextureBytes, FString& OutError);

	static void ReadRootXformOps(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info);
	static FString ReadEnrichmentText(const pxr::UsdPrim& Root);
	static FString JsonValueToText(const TSharedPtr<FJsonValue>& Value);
	static void ReadSemanticLabels(const pxr::UsdPrim& Prim, TArray<FString>& OutClassLabels, TArray<FString>& OutMaterialLabels);
	static void ReadSemanticQCodes(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info);
	static void ReadRootPhysics(const pxr::UsdPrim& Root, FTeskuUsdAssetInfo& Info);
	static void AddMaterialSlot(FTeskuUsdAssetInfo& Info, TArray<pxr::UsdPrim>& MaterialPrims, const pxr::UsdShadeMaterial& Material,
		const pxr::UsdPrim& BoundPrim);

	/** The slot's preview-surface constants and textures from its material. */
	static void ReadSlotMaterial(const pxr::UsdShadeMaterial& Material, FTeskuUsdMaterialSlot& Slot, bool bReadTextureBytes, const FString& PackageFile);
};
