// UTeskuImpactLibrary: the impact operations components, the demo pawn, Blueprints and the editor
// commands call: what a hit landed on, which profile row answers it, how its sound is mixed for the
// impact's physics, and playing it (voice, effects, decal, flash, AI noise, event).
//
// Traces that want per-part answers on mixed assets must be complex and return the face index and
// the physical material: MakeTraceParams sets exactly that.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TeskuImpactTypes.h"
#include "TeskuTypes.h"
#include "TeskuImpactLibrary.generated.h"

class AActor;
class UAudioComponent;
class UPrimitiveComponent;
class USoundBase;
class USoundConcurrency;
class UTeskuAssetUserData;
class UTeskuImpactProfile;
class UWorld;
struct FCollisionQueryParams;

UCLASS()
class TESKURECIPES_API UTeskuImpactLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuImpactLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	UTeskuImpactLibrary() = default;
	explicit UTeskuImpactLibrary(const FObjectInitializer& ObjectInitializer) : UBlueprintFunctionLibrary(ObjectInitializer) {}

	// What was hit
	/** The texel, slot or asset class of the hit's mesh record, else only the surface type. */
	static FTeskuHitMaterial ResolveHitMaterial(const FHitResult& Hit);
	/** The record of the static mesh a component shows; null for components without one. */
	static const UTeskuAssetUserData* FindAssetData(const UPrimitiveComponent* Component);
	/** The profile, else the project's default (may be null). */
	static UTeskuImpactProfile* ResolveProfile(UTeskuImpactProfile* Profile);
	/** kg/m^3 of the look shown, hollow assets scaled by the settings' factor; 0 without a record. */
	static float TeskuDensity(const UPrimitiveComponent* Component);
	/** cm: the record's largest dimension at the world scale, else twice the largest bounds extent. */
	static float SoundingSizeCm(const UPrimitiveComponent* Component);
	/** cm^3 of the simple collision shapes at the component's world scale; 0 without a body setup. */
	static float CollisionVolumeCm3(const UPrimitiveComponent* Component);
	/** The channel-0 UV of a complex hit from the body setup's collision UVs; false (OutUV untouched) when they cannot tell. */
	static bool HitUV(const FHitResult& Hit, FVector2D& OutUV);
	/** The class token of an entry: its Token, else its Value in lower case. */
	static FString ClassToken(const FTeskuMaterialInfo& Info);
	static FString SubstrateToken(const FTeskuMaterialInfo& Info);
	/** Complex, with face index and physical material, ignoring the actor when given. */
	static void MakeTraceParams(FCollisionQueryParams& Params, const AActor* Ignore);
	/** The hit surface's colour for tinting effects (its material's colour parameter, softened), else Fallback. */
	static FLinearColor SurfaceColour(const FHitResult& Hit, const FLinearColor& Fallback);

	// Mixing
	/** Loudness from energy, brightness from speed, pitch and size variant from size; no jitter. */
	static FTeskuImpactMix ComputeMix(const FTeskuImpactEffect& Row, const FTeskuImpactPhysics& Physics);
	static ETeskuSoundSize SizeBand(const FTeskuImpactEffect& Row, float SizeCm, float& OutReferenceCm);
	static float SizePitch(const FTeskuImpactMixing& Mixing, float ReferenceCm, float SizeCm);
	/** The row's sound for the size variant (the medium one when the variant is empty); null when none loads. */
	static USoundBase* SoundForSize(const FTeskuImpactEffect& Row, ETeskuSoundSize Size);

	// Playback
	/** Bullet = decal + effect + sound, Collision = sound (+ effect at 0.6 and above), Footstep, Splash; the intensity scales volume and effect. */
	static FTeskuImpactResult PlayImpact(const UObject* WorldContextObject, const FHitResult& Hit, ETeskuImpactKind Kind, float Intensity = 1.0f,
		UTeskuImpactProfile* Profile = nullptr);
	/** As PlayImpact, mixed from the impact's physics, with the retrigger gate for collisions. */
	static FTeskuImpactResult PlayPhysicalImpact(const UObject* WorldContextObject, const FHitResult& Hit, ETeskuImpactKind Kind,
		const FTeskuImpactPhysics& Physics, UTeskuImpactProfile* Profile = nullptr);
	/** A break: a sound that grows with pieces and mass, the effects, a shared debris patter shortly after. */
	static FTeskuImpactResult PlayBreak(const UObject* WorldContextObject, const FHitResult& Hit, int32 Pieces, float MassKg,
		UTeskuImpactProfile* Profile = nullptr);
	/** The row PlayImpact would use; nothing plays. */
	static FTeskuImpactResult DescribeImpact(const FHitResult& Hit, UTeskuImpactProfile* Profile = nullptr);
	/** A one-shot voice; null on a dedicated server, without a world or a sound. */
	static UAudioComponent* PlayVoice(UWorld* World, USoundBase* Sound, const FVector& Location, float Volume, float Pitch, float LowPassHz,
		const TArray<USoundConcurrency*>& VoiceLimits, bool bAutoDestroy);
	/** A noise for AI hearing, when the settings report noises and the world is a game world. */
	static void ReportNoise(UWorld* World, const FVector& Location, float Loudness, AActor* Instigator, const FString& Tag);
};
