// FBodyInstance: a body's physics settings as a component or a body setup holds them: the
// collision preset and responses, simulation, mass override and scale, damping, sleep and CCD.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "UObject/Object.h"

class UPhysicalMaterial;

/** How the body answers each of the 32 channels. */
USTRUCT()
struct ENGINE_API FCollisionResponseContainer
{
	GENERATED_BODY()
	DECLARE_STRUCT(FCollisionResponseContainer)

	FCollisionResponseContainer();
	explicit FCollisionResponseContainer(ECollisionResponse DefaultResponse);

	ECollisionResponse GetResponse(ECollisionChannel Channel) const;
	/** False for a channel out of range. */
	bool SetResponse(ECollisionChannel Channel, ECollisionResponse NewResponse);
	void SetAllChannels(ECollisionResponse NewResponse);
	bool operator==(const FCollisionResponseContainer& Other) const { return EnumArray == Other.EnumArray; }

	/** One answer per channel (ECollisionResponse values), ECC_MAX of them. */
	TArray<uint8> EnumArray;
};

UENUM()
enum class ESleepFamily : uint8
{
	Normal,
	Sensitive,
	Custom,
};
DECLARE_ENUM(ESleepFamily, ENGINE_API)

USTRUCT(BlueprintType)
struct ENGINE_API FBodyInstance
{
	GENERATED_BODY()
	DECLARE_STRUCT(FBodyInstance)

	FBodyInstance();

	/** Applies the preset's collision mode, object type and responses; an unknown name changes nothing (false). */
	bool SetCollisionProfileName(FName InCollisionProfileName);
	FName GetCollisionProfileName() const { return CollisionProfileName; }
	/** Leaves the preset: the profile becomes "Custom". */
	void SetCollisionEnabled(ECollisionEnabled::Type NewType);
	ECollisionEnabled::Type GetCollisionEnabled() const { return CollisionEnabled; }
	void SetObjectType(ECollisionChannel Channel);
	ECollisionChannel GetObjectType() const { return ObjectType; }
	void SetResponseToChannel(ECollisionChannel Channel, ECollisionResponse NewResponse);
	void SetResponseToAllChannels(ECollisionResponse NewResponse);
	ECollisionResponse GetResponseToChannel(ECollisionChannel Channel) const { return CollisionResponses.GetResponse(Channel); }
	const FCollisionResponseContainer& GetResponseToChannels() const { return CollisionResponses; }

	/** Mass in kg used instead of the computed one while bOverrideMass is set. */
	void SetMassOverride(float MassInKG, bool bNewOverrideMass = true);
	float GetMassOverride() const { return MassInKgOverride; }
	void SetMassScale(float InMassScale) { MassScale = FMath::Max(InMassScale, 0.0f); }
	void SetPhysMaterialOverride(UPhysicalMaterial* NewPhysMaterial) { PhysMaterialOverride = NewPhysMaterial; }
	void SetEnableGravity(bool bGravityEnabled) { bEnableGravity = bGravityEnabled; }
	void SetUseCCD(bool bInUseCCD) { bUseCCD = bInUseCCD; }
	void SetLinearDamping(float InDamping) { LinearDamping = InDamping; }
	void SetAngularDamping(float InDamping) { AngularDamping = InDamping; }
	void SetInertiaTensorScale(const FVector& Scale) { InertiaTensorScale = Scale; }
	/** Whether a physics body exists for the instance; the stand-in has no physics scene, so none ever does. */
	bool IsValidBodyInstance() const { return false; }
	/** Pushes mass and damping to the physics body; without a body there is nothing to push. */
	void UpdateMassProperties() {}
	void UpdateDampingProperties() {}
	/** The sleep threshold multiplier of the family: Sensitive sleeps later (1/20), Custom its own. */
	float GetSleepThresholdMultiplier() const;

	bool bSimulatePhysics = false;
	bool bOverrideMass = false;
	bool bEnableGravity = true;
	bool bUseCCD = false;
	bool bStartAwake = true;
	/** Hit events (OnComponentHit) for this body. */
	bool bNotifyRigidBodyCollision = false;
	float MassInKgOverride = 100.0f;
	float MassScale = 1.0f;
	float LinearDamping = 0.01f;
	float AngularDamping = 0.0f;
	ESleepFamily SleepFamily = ESleepFamily::Normal;
	float CustomSleepThresholdMultiplier = 1.0f;
	FVector InertiaTensorScale = FVector::OneVector;
	FVector COMNudge = FVector::ZeroVector;
	UPhysicalMaterial* PhysMaterialOverride = nullptr;

private:
	friend struct FBodyInstanceTable;
	FName CollisionProfileName;
	ECollisionEnabled::Type CollisionEnabled = ECollisionEnabled::QueryAndPhysics;
	ECollisionChannel ObjectType = ECC_WorldStatic;
	FCollisionResponseContainer CollisionResponses;
};
