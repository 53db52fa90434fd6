// UPhysicalMaterial: how a surface behaves in physics: friction, restitution, density (which gives
// mass with the collision volume), the surface type that hits report, and breaking strengths.
#pragma once

#include "Chaos/ChaosEngineInterface.h"
#include "CoreMinimal.h"
#include "UObject/Object.h"

/** Stresses the material takes before it breaks, in megapascals. */
USTRUCT(BlueprintType)
struct PHYSICSCORE_API FPhysicalMaterialStrength
{
	GENERATED_BODY()
	DECLARE_STRUCT(FPhysicalMaterialStrength)

	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = Strength)
	float TensileStrength = 2.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = Strength)
	float CompressionStrength = 20.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = Strength)
	float ShearStrength = 6.0f;
};

USTRUCT(BlueprintType)
struct PHYSICSCORE_API FPhysicalMaterialDamageModifier
{
	GENERATED_BODY()
	DECLARE_STRUCT(FPhysicalMaterialDamageModifier)

	/** Scales the damage it takes to break things made of the material. */
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = Damage)
	float DamageThresholdMultiplier = 1.0f;
};

UCLASS(BlueprintType)
class PHYSICSCORE_API UPhysicalMaterial : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UPhysicalMaterial, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/PhysicsCore"), PHYSICSCORE_API)

public:
	UPhysicalMaterial() = default;
	explicit UPhysicalMaterial(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Sliding friction. */
	float Friction = 0.7f;
	/** Friction before sliding starts; 0 uses Friction. */
	float StaticFriction = 0.0f;
	EFrictionCombineMode::Type FrictionCombineMode = EFrictionCombineMode::Average;
	bool bOverrideFrictionCombineMode = false;
	/** Bounciness, 0 to 1. */
	float Restitution = 0.3f;
	EFrictionCombineMode::Type RestitutionCombineMode = EFrictionCombineMode::Average;
	bool bOverrideRestitutionCombineMode = false;
	/** Grams per cubic centimetre: water is 1. */
	float Density = 1.0f;
	float SleepLinearVelocityThreshold = 1.0f;
	float SleepAngularVelocityThreshold = 0.05f;
	int32 SleepCounterThreshold = 4;
	/** Masses are raised to this power (0 to 1) so that large bodies are not impossibly heavy. */
	float RaiseMassToPower = 0.75f;
	EPhysicalSurface SurfaceType = SurfaceType_Default;
	FPhysicalMaterialStrength Strength;
	FPhysicalMaterialDamageModifier DamageModifier;

	/** The material's surface type; Default for no material. */
	static EPhysicalSurface DetermineSurfaceType(const UPhysicalMaterial* PhysicalMaterial);
};
