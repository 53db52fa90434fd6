// UTeskuSurfaceMappingAsset: maps the service's material classes (and substrates) to the project's
// physical surface types or shared physical materials.
#pragma once

#include "Chaos/ChaosEngineInterface.h"
#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuSurfaceMappingAsset.generated.h"

class UPhysicalMaterial;

/** One rule: a material class (optionally with a substrate) to a surface type or a shared physical material. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuSurfaceRule
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuSurfaceRule)

	/** Tesku material class token or value (wood, metal, fabric...). Compared without case. */
	FName MaterialClass;
	/** Optional substrate (oak, steel...). Empty = any substrate of the material class. */
	FName Substrate;
	/** The surface type the per-asset physical material gets. */
	TEnumAsByte<EPhysicalSurface> SurfaceType = SurfaceType_Default;
	/** A shared project physical material to assign instead of creating PM_<Asset>. Optional. */
	TSoftObjectPtr<UPhysicalMaterial> PhysicalMaterialOverride;
};

/**
 * Maps material classes to surface types. Lookup order: (material class, substrate), then
 * (material class), then DefaultSurfaceType.
 */
UCLASS(BlueprintType, meta = (DisplayName = "Tesku Surface Mapping"))
class TESKURUNTIME_API UTeskuSurfaceMappingAsset : public UDataAsset
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuSurfaceMappingAsset, UDataAsset, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	UTeskuSurfaceMappingAsset() = default;
	explicit UTeskuSurfaceMappingAsset(const FObjectInitializer& ObjectInitializer) : UDataAsset(ObjectInitializer) {}

	/** The class-and-substrate rule, else the class rule; null when none (the caller then uses DefaultSurfaceType). Valid until Rules changes. */
	const FTeskuSurfaceRule* FindRule(const FString& MaterialClass, const FString& Substrate) const;
	/** The index of the first rule for the class without a substrate, or -1. */
	int32 FindClassRuleIndex(const FString& MaterialClass) const;

	/** Searched in array order. */
	TArray<FTeskuSurfaceRule> Rules;
	/** Used when no rule matches. */
	TEnumAsByte<EPhysicalSurface> DefaultSurfaceType = SurfaceType_Default;
};
