// UTeskuImpactProfile: the impact template users duplicate and edit: rows of decals, Niagara
// systems, sounds and physics per Tesku material class, plus the row played when nothing matches.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "TeskuImpactTypes.h"
#include "TeskuImpactProfile.generated.h"

/**
 * Lookup order for a hit: substrate token, then material class token, then physical surface type,
 * then Default. The plug-in's DA_TeskuImpactProfile_Default (under /Tesku/Recipes) covers the common
 * material classes; the project default is set in Project Settings > Plugins > Tesku Recipes.
 */
UCLASS(BlueprintType, meta = (DisplayName = "Tesku Impact Profile"))
class TESKURECIPES_API UTeskuImpactProfile : public UPrimaryDataAsset
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuImpactProfile, UPrimaryDataAsset, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	UTeskuImpactProfile() = default;
	explicit UTeskuImpactProfile(const FObjectInitializer& ObjectInitializer) : UPrimaryDataAsset(ObjectInitializer) {}

	/** The row index for a hit's tokens and surface type, or -1 for the default row; OutMatchedBy says how. */
	int32 FindRowIndex(const FString& MaterialClass, const FString& Substrate, EPhysicalSurface SurfaceType, FString& OutMatchedBy) const;
	/** The chosen row inside the profile (valid while Rows is not changed). */
	const FTeskuImpactEffect& FindEffect(const FTeskuHitMaterial& Material, FString* OutMatchedBy = nullptr) const;
	/** A copy of the row FindEffect chooses. */
	UFUNCTION(BlueprintPure, Category = "Tesku|Recipes")
	FTeskuImpactEffect FindEffectFor(const FTeskuHitMaterial& Material, FString& MatchedBy) const;

	/** The rows, in lookup order. */
	TArray<FTeskuImpactEffect> Rows;
	/** Played when no row matches. */
	FTeskuImpactEffect Default;
};
