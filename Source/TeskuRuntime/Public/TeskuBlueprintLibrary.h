// UTeskuBlueprintLibrary: Blueprint access to the asset record of imported meshes: the record of a
// mesh, actor or component, fields of the kept enrichment, quick tests and the mesh's body settings.
#pragma once

#include "CoreMinimal.h"
#include "GameplayTagContainer.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TeskuBlueprintLibrary.generated.h"

class AActor;
class UPrimitiveComponent;
class UStaticMesh;
class UStaticMeshComponent;
class UTeskuAssetUserData;

UCLASS()
class TESKURUNTIME_API UTeskuBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuBlueprintLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	/** Gives the component the body settings the import put on its mesh (CCD, damping, inertia, sleep); false without a record or body setup. */
	UFUNCTION(BlueprintCallable, Category = "Tesku")
	static bool ApplyTeskuBodySettings(UStaticMeshComponent* Component);

	/**
	 * A field of the kept enrichment by dotted path ("physics.density_kg_per_m3", "materials.0.finish.token");
	 * objects and arrays as condensed JSON, the whole document for an empty path. False when the path names nothing.
	 */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool GetEnrichmentField(const UTeskuAssetUserData* Data, const FString& Path, FString& Value);

	/** The Tesku Asset Data on a Static Mesh, or none when it was not imported from Tesku. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static UTeskuAssetUserData* GetTeskuData(UStaticMesh* Mesh);
	/** The Tesku Asset Data of the Static Mesh an actor shows (its first Static Mesh component), or none. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static UTeskuAssetUserData* GetTeskuDataOfActor(const AActor* Actor);
	/** The Tesku Asset Data of the Static Mesh a component shows (a hit's component, for example), or none. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static UTeskuAssetUserData* GetTeskuDataOfComponent(const UPrimitiveComponent* Component);

	/** A condition by token or value in any case (cracked, rusted, worn). */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool HasCondition(const AActor* Actor, const FString& Condition);
	/** The record's gameplay tags hold the tag or one beneath it. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool HasTeskuTag(const AActor* Actor, FGameplayTag Tag);
	/** A material class or substrate by token or value in any case (glass, metal_brass). */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool HasMaterial(const AActor* Actor, const FString& ClassOrSubstrate);
	/** A placement by token or value in any case (tabletop, wall_mounted, ground_fixed). */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool HasPlacement(const AActor* Actor, const FString& Placement);
};
