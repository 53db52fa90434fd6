// UTeskuPhysicalMaterial: the per-asset physical material with the facts gameplay code asks of a
// surface that was hit; FTeskuMaterialStrength: typical strength and ballistic figures per material
// class and substrate, with the weakening factor of listed conditions.
#pragma once

#include "CoreMinimal.h"
#include "GameplayTagContainer.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "TeskuPhysicalMaterial.generated.h"

/** Typical strength and ballistic figures for a material class or substrate (ultimate strengths, MPa). */
USTRUCT(BlueprintType)
struct TESKURUNTIME_API FTeskuMaterialStrength
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuMaterialStrength)

	float TensileMPa = 0.0f;
	float CompressionMPa = 0.0f;
	float ShearMPa = 0.0f;
	/** How far a typical rifle round goes through it (cm): gameplay penetration, scale it per weapon. */
	float PenetrationDepthCm = 0.0f;

	/** The substrate's row, else the class's, else a generic row; whole words without case, not trimmed. Any thread. */
	static FTeskuMaterialStrength For(const FString& MaterialClass, const FString& Substrate);
	/** The smallest factor of the listed conditions in (0, 1]; 1 when none is known. Any thread. */
	static float ConditionFactor(const TArray<FString>& Conditions);
};

/** A physical material that also says what the hit surface is made of. */
UCLASS(BlueprintType)
class TESKURUNTIME_API UTeskuPhysicalMaterial : public UPhysicalMaterial
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuPhysicalMaterial, UPhysicalMaterial, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRuntime"), TESKURUNTIME_API)

public:
	UTeskuPhysicalMaterial() = default;
	explicit UTeskuPhysicalMaterial(const FObjectInitializer& ObjectInitializer) : UPhysicalMaterial(ObjectInitializer) {}

	/** The asset's primary Tesku material class (metal, wood, glass...). */
	FString MaterialClass;
	/** Its substrate (metal_brass, wood_oak...), when Tesku gives one. */
	FString Substrate;
	/** How far a typical rifle round goes through this material (cm), already lowered for the asset's condition. */
	float PenetrationDepthCm = 0.0f;
	/** Tesku.Material.*, Tesku.Condition.* style tags for gameplay queries on whatever was hit. */
	FGameplayTagContainer Tags;
};
