// UTeskuAssetUserData: the record attached to every imported static mesh (identity, descriptions,
// taxonomy, materials, physics, labels, lineage and looks), readable at run time by Blueprints,
// PCG and gameplay code. Also the two look records it holds.
#pragma once

#include "CoreMinimal.h"
#include "Engine/AssetUserData.h"
#include "GameplayTagContainer.h"
#include "TeskuTypes.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuAssetUserData.generated.h"

class UMaterialInterface;
class UPrimitiveComponent;
class UPhysicalMaterial;

/** What a look imported from the library is: its materials, physics and condition travel with it. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuLookData
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuLookData)

	FString AssetId;
	FString LibraryAssetId;
	FString DisplayName;
	FString DescriptionShort;
	TArray<FTeskuMaterialInfo> Materials;
	TArray<FTeskuSlotMaterial> SlotMaterials;
	TArray<FTeskuTerm> Conditions;
	TArray<FTeskuTerm> Cleanliness;
	FTeskuPhysicsInfo Physics;
	/** The body's mass with this look, kg; 0 = unknown. */
	float MassKg = 0.0f;
	/** Hollow: the mass sits in a shell, so the inertia is raised. */
	bool bShellInertia = false;
	/** The service's real-world size of this variant, metres. */
	FVector DimensionsM = FVector::ZeroVector;
	/** The physical material made from this look's physics. */
	TSoftObjectPtr<UPhysicalMaterial> PhysicalMaterial;
	FGameplayTagContainer GameplayTags;
	/** The look's enrichment JSON as the service delivered it. */
	FString RawEnrichmentJson;
};

/** A named look of the mesh (a retexture, an Auto PBR result or a library variant): one material per slot. */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuLook
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuLook)

	/** Compared without case. */
	FString Name;
	FString PbrAssetId;
	/** The material of each slot by slot name; a single-slot mesh may key its one material "default". */
	TMap<FName, TSoftObjectPtr<UMaterialInterface>> MaterialsBySlot;
	/** Data describes the look (library variants); otherwise the mesh's own record applies. */
	bool bHasData = false;
	FTeskuLookData Data;
};

/**
 * The record attached to every imported static mesh, so that Blueprints, PCG and gameplay code can
 * read what the service knows about the asset at run time.
 */
UCLASS(BlueprintType, meta = (DisplayName = "Tesku Asset Data"))
class TESKURUNTIME_API UTeskuAssetUserData : public UAssetUserData
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuAssetUserData, UAssetUserData, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	UTeskuAssetUserData() = default;
	explicit UTeskuAssetUserData(const FObjectInitializer& ObjectInitializer) : UAssetUserData(ObjectInitializer) {}

	/** The first look of that name, without case; null when none. */
	const FTeskuLook* FindLook(const FString& Name) const;
	/** The first look whose PBR id (or, for looks with data, data ids) is AssetId; null for an empty id. */
	const FTeskuLook* FindLookByAssetId(const FString& AssetId) const;
	/** The record's own entry for the slot; looks are not consulted. */
	const FTeskuSlotMaterial* FindSlotMaterial(FName SlotName) const;
	/** The human value of the first material's class; empty without materials. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	FString GetPrimaryMaterialClass() const;
	/** True when the gameplay tags hold the tag or a tag beneath it; false for an invalid tag. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	bool HasTag(FGameplayTag Tag) const;
	/** The look the component shows now, by comparing material paths (nothing is loaded); null when none. */
	const FTeskuLook* ActiveLookOf(const UPrimitiveComponent* Component) const;
	/** The active look's materials when it has data with materials, else the record's. */
	const TArray<FTeskuMaterialInfo>& MaterialsFor(const UPrimitiveComponent* Component) const;
	/** The active look's physics when it has data, else the record's. */
	const FTeskuPhysicsInfo& PhysicsFor(const UPrimitiveComponent* Component) const;
	/** The active look's slot materials when it has data with slot materials, else the record's. */
	const TArray<FTeskuSlotMaterial>& SlotMaterialsFor(const UPrimitiveComponent* Component) const;

	// Identity
	FString AssetId;
	FString ProjectId;
	FString ProjectName;
	FString DisplayName;
	/** True once the enriched (minted) package was imported. */
	bool bMinted = false;
	// Description
	FString DescriptionShort;
	FString DescriptionLong;
	// Taxonomy
	FTeskuTerm Category;
	FTeskuTerm Subcategory;
	FTeskuTerm Detail;
	TArray<FString> Tags;
	TArray<FString> SearchAliases;
	// Materials
	/** The enrichment's materials in order; the first is the asset-level (primary) class. */
	TArray<FTeskuMaterialInfo> Materials;
	TArray<FTeskuSlotMaterial> SlotMaterials;
	// Context
	TArray<FTeskuTerm> Conditions;
	TArray<FTeskuTerm> Cleanliness;
	/** Where the object is normally found (floor, table, wall ...). */
	TArray<FTeskuTerm> Placements;
	FTeskuTerm Setting;
	FTeskuTerm StylePeriod;
	FTeskuTerm Region;
	// Physics
	/** Width, depth and height from the enrichment, metres. */
	FVector DimensionsM = FVector::ZeroVector;
	FTeskuPhysicsInfo Physics;
	ETeskuSimReadyLevel SimReadyLevel = ETeskuSimReadyLevel::VisualOnly;
	// Labels and metadata
	TArray<FString> ClassLabels;
	TArray<FString> MaterialLabels;
	TArray<FString> ClassQCodes;
	TArray<FString> MaterialQCodes;
	TArray<FString> WikidataQCodes;
	TMap<FString, FString> OntologyVersions;
	/** The service's own scaling to real size. */
	float UsdRootScale = 1.0f;
	FGameplayTagContainer GameplayTags;
	// Review
	bool bNeedsReview = false;
	TArray<FString> ReviewReasons;
	FString EnrichmentSchemaVersion;
	// Lineage and looks
	FTeskuLineage Lineage;
	TArray<FTeskuLook> Looks;
	/** The look the asset shows by default; empty = the mesh's own look ("Original"). */
	FString ActiveLook;
	TSoftObjectPtr<UPhysicalMaterial> OriginalPhysicalMaterial;
	float OriginalMassKg = 0.0f;
	/** The mesh's materials, slot by slot, before the first look was applied. */
	TArray<TSoftObjectPtr<UMaterialInterface>> OriginalMaterials;
	// Raw
	/** The enrichment JSON as found in the package, verbatim. */
	FString RawEnrichmentJson;
};
