// UUsdStageImportOptions: what a stage import brings in and how it groups prims into assets.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UnrealUSDWrapper.h"

UCLASS()
class USDSTAGEIMPORTER_API UUsdStageImportOptions : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UUsdStageImportOptions, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/USDStageImporter"), USDSTAGEIMPORTER_API)

public:
	UUsdStageImportOptions() = default;
	explicit UUsdStageImportOptions(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Actors for the prims in the context's world (the model only places the scene actor). */
	bool bImportActors = true;
	bool bImportGeometry = true;
	bool bImportSkeletalAnimations = true;
	bool bImportLevelSequences = true;
	/** Material assets for the bound materials; without them slots still carry the material's path. */
	bool bImportMaterials = true;

	/** Prim paths whose subtrees are imported; "/" is the whole stage. */
	TArray<FString> PrimsToImport = {TEXT("/")};
	/** EUsdPurpose flags of the prims taken (prims of the default purpose always are). */
	int32 PurposesToLoad = static_cast<int32>(EUsdPurpose::Default | EUsdPurpose::Render);

	/** Whether a prim of a kind in KindsToCollapse becomes one asset with everything below it. */
	bool bUsePrimKindsForCollapsing = true;
	/** EUsdDefaultKind flags. */
	int32 KindsToCollapse = static_cast<int32>(EUsdDefaultKind::Component);

	/** Identical prims sharing one asset (not modelled: every prim gets its own). */
	bool bShareAssetsForIdenticalPrims = false;
	/** Folders per prim path under the package path (not modelled: every asset goes in it directly). */
	bool bPrimPathFolderStructure = false;
};
