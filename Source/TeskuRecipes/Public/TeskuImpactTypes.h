// The value records every recipe passes around when something is hit: what the hit landed on, the
// physics of one impact, what the mixing made of it, what one played impact did and the event that
// tells listeners, with the profile row and its mixing settings.
#pragma once

#include "CoreMinimal.h"
// First: the engine records below use its reflection macros.
#include "UObject/ObjectMacros.h"
#include "Engine/HitResult.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "UObject/SoftObjectPtr.h"
#include "TeskuImpactTypes.generated.h"

class AActor;
class UMaterialInterface;
class UNiagaraSystem;
class UPhysicalMaterial;
class USoundBase;
class USoundConcurrency;
class UTeskuAssetUserData;

/** Where a hit's material class came from, most specific first. */
UENUM(BlueprintType)
enum class ETeskuHitSource : uint8
{
	None = 0 UMETA(ToolTip = "Nothing known: the profile's default row."),
	Surface = 1 UMETA(ToolTip = "Only the physical material's surface type."),
	Asset = 2 UMETA(ToolTip = "The Tesku asset-level class (the first enrichment material)."),
	Slot = 3 UMETA(ToolTip = "The material slot that was hit."),
	Texel = 4 UMETA(ToolTip = "The texel that was hit, through the slot's class mask."),
};
DECLARE_ENUM(ETeskuHitSource, TESKURECIPES_API)

/** What made an impact; it decides which parts of a profile row play. */
UENUM(BlueprintType)
enum class ETeskuImpactKind : uint8
{
	Bullet = 0 UMETA(ToolTip = "A shot: decal, effect, sound, impulse."),
	Collision = 1 UMETA(ToolTip = "Two bodies meeting: sound (and the effect when hard enough)."),
	Footstep = 2 UMETA(ToolTip = "A foot on a surface: the footstep sound."),
	Splash = 3 UMETA(ToolTip = "A body entering water: the splash sound and effect."),
};
DECLARE_ENUM(ETeskuImpactKind, TESKURECIPES_API)

/** What an impact event reports: the impact kinds with their values, breaks and contacts. */
UENUM(BlueprintType)
enum class ETeskuImpactEventKind : uint8
{
	Bullet = 0,
	Collision = 1,
	Footstep = 2,
	Splash = 3,
	Break = 4 UMETA(ToolTip = "A breakable came apart (UTeskuBreakableComponent / PlayBreak)."),
	Contact = 5 UMETA(ToolTip = "A slide or roll contact started, changed kind, or ended (Contact = None): see FTeskuImpactEvent::Contact."),
};
DECLARE_ENUM(ETeskuImpactEventKind, TESKURECIPES_API)

/** The event kind of an impact kind: the same value. */
inline ETeskuImpactEventKind ToEventKind(ETeskuImpactKind Kind)
{
	return (ETeskuImpactEventKind)(uint8)Kind;
}

/** How a body touches what it touches. */
UENUM(BlueprintType)
enum class ETeskuContactKind : uint8
{
	None = 0 UMETA(ToolTip = "No contact, or a resting one."),
	Hit = 1 UMETA(ToolTip = "A normal-impulse spike: an impact sound."),
	Slide = 2 UMETA(ToolTip = "Persistent contact with tangential speed: the slide loop."),
	Roll = 3 UMETA(ToolTip = "Persistent contact where angular speed x radius matches the tangential speed: the roll loop."),
};
DECLARE_ENUM(ETeskuContactKind, TESKURECIPES_API)

/** Which of a row's size variants played: each material is recorded small, medium and large. */
UENUM(BlueprintType)
enum class ETeskuSoundSize : uint8
{
	Small = 0,
	Medium = 1,
	Large = 2,
};
DECLARE_ENUM(ETeskuSoundSize, TESKURECIPES_API)

/** What a hit landed on, as far as the recipes care: the Tesku material class first, the surface type as a fallback. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuHitMaterial
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuHitMaterial)

	/** Material class token (metal, wood, glass...); empty when only the surface type is known. */
	FString MaterialClass;
	/** Substrate token (metal_brass, oak...); may be empty. */
	FString Substrate;
	/** Finish token (gloss, painted...); the profile lookup does not use it. */
	FString Finish;
	/** The static mesh slot that was hit, None when unknown. */
	FName SlotName;
	TEnumAsByte<EPhysicalSurface> SurfaceType = SurfaceType_Default;
	UPhysicalMaterial* PhysicalMaterial = nullptr;
	ETeskuHitSource Source = ETeskuHitSource::None;
	/** The Tesku record of the mesh that was hit, if any. */
	const UTeskuAssetUserData* AssetData = nullptr;
};

/** The physics of one impact, for PlayPhysicalImpact and ComputeMix. Zero fields are unknown. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactPhysics
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactPhysics)

	/** Impact speed (cm/s): the closing speed along the normal, or the speed change the contact caused. */
	float SpeedCmS = 0.0f;
	/** Effective mass (kg): the body's mass, or the reduced mass of two moving bodies. 0 = 1 kg. */
	float MassKg = 0.0f;
	/** Size (cm) of the object that sounds; 0 = from the hit component (Tesku dimensions, else its bounds). */
	float SizeCm = 0.0f;
	/** The actor making the noise: the per-actor retrigger window and AI hearing use it. */
	AActor* Source = nullptr;
};

/** What the mixing made of an impact (ComputeMix); PlayPhysicalImpact adds the row's random jitter on top. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactMix
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactMix)

	/** False below the mass-scaled energy floor: nothing plays. */
	bool bAudible = false;
	float EnergyJ = 0.0f;
	/** 0..1 position of the energy on the loudness curve (also drives effect size and AI loudness). */
	float Loudness = 0.0f;
	/** Linear volume multiplier (from Loudness and LoudnessRangeDb). */
	float Volume = 0.0f;
	float Pitch = 1.0f;
	/** Low-pass cutoff (Hz); at or above 20 kHz no filter is applied. */
	float LowPassHz = 20000.0f;
	ETeskuSoundSize Size = ETeskuSoundSize::Medium;
};

/** How a row's sound follows an impact's physics: loudness from energy, brightness from speed, pitch from size. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactMixing
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactMixing)

	/** Impact energy (J, 1/2 m v^2) mapped from -LoudnessRangeDb (X) to full volume (Y), on a log scale. */
	FVector2D EnergyRangeJ = FVector2D(0.0005, 20.0);
	/** dB between the quietest audible impact and the loudest. */
	float LoudnessRangeDb = 36.0f;
	/** Below this energy per kg of the body an impact is silent; 0.08 J/kg is a speed change of 40 cm/s. */
	float SilentBelowJPerKg = 0.08f;
	/** Low-pass cutoff (Hz) at the slowest (X) and fastest (Y) impacts: soft hits are dull, hard hits bright. */
	FVector2D LowPassHz = FVector2D(1800.0, 20000.0);
	/** Impact speeds (cm/s) for the two ends of LowPassHz, on a log scale. */
	FVector2D BrightnessSpeedCmS = FVector2D(40.0, 700.0);
	/** Pitch = (reference size / size) ^ this: larger objects sound lower. 0 turns size pitch off. */
	float SizePitchExponent = 0.8f;
	/** The size pitch shift is clamped to +- this many semitones (the size variants cover the rest). */
	float MaxSemitones = 7.0f;
	/** AI hearing loudness of a full-energy impact on this material; 0 = silent to AI. */
	float AINoiseLoudness = 1.0f;
};

/** One row of an impact profile: what plays when something of these material classes (or surface types) is hit. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactEffect
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactEffect)

	/** Shown in the editor and returned by lookups. */
	FName Name;
	/** Material class or substrate tokens this row answers, compared without case; a substrate match wins over a class match. */
	TArray<FName> MaterialClasses;
	/** Physical surface types this row answers when the hit has no Tesku class (non-Tesku meshes, landscapes). */
	TArray<TEnumAsByte<EPhysicalSurface>> SurfaceTypes;

	/** A deferred decal material (the recipes' decals read Opacity from the texture's alpha). */
	TSoftObjectPtr<UMaterialInterface> Decal;
	/** Decal size range in centimetres (a random size between the two). */
	FVector2D DecalSize = FVector2D(6.0, 9.0);
	/** Seconds before the decal fades out; 0 keeps it. */
	float DecalLifetime = 20.0f;

	/** Niagara system spawned at the hit, its +Z along the surface normal. */
	TSoftObjectPtr<UNiagaraSystem> Effect;
	/** A second system spawned with Effect (dust with debris, glints with shards). */
	TSoftObjectPtr<UNiagaraSystem> SecondaryEffect;
	/** Effect scale range (scaled again by the impact's intensity). */
	FVector2D EffectScale = FVector2D(1.0, 1.0);
	/** A short flash of light at hard hits (sparks), in candela at full strength; 0 = none. */
	float FlashCandela = 0.0f;
	/** Dust tint (linear) when the hit surface's colour cannot be read. */
	FLinearColor DustColour = FLinearColor(0.45f, 0.43f, 0.40f, 1.0f);

	/** The impact sound for a medium object (the size variants below cover small and large ones). */
	TSoftObjectPtr<USoundBase> Sound;
	/** Impact sound for objects under SizeBandsCm.X; empty = Sound. */
	TSoftObjectPtr<USoundBase> SoundSmall;
	/** Impact sound for objects over SizeBandsCm.Y; empty = Sound. */
	TSoftObjectPtr<USoundBase> SoundLarge;
	/** The object size (cm) each variant was made for: small, medium, large. Size pitch is relative to these. */
	FVector SizeReferenceCm = FVector(6.0, 20.0, 70.0);
	/** Below X cm the small variant plays, above Y cm the large one. */
	FVector2D SizeBandsCm = FVector2D(11.0, 38.0);
	/** Voice limit for this material's impacts (StopQuietest); the project-wide limit applies as well. */
	TSoftObjectPtr<USoundConcurrency> Concurrency;
	/** How loudness, brightness and pitch follow the impact's physics. */
	FTeskuImpactMixing Mixing;

	/** A looping sound for bodies sliding on this material (the contact router drives its gain and low-pass). */
	TSoftObjectPtr<USoundBase> SlideSound;
	/** A looping sound for bodies rolling on this material. */
	TSoftObjectPtr<USoundBase> RollSound;
	/** One sound when a breakable of this material breaks; empty = a hard impact. */
	TSoftObjectPtr<USoundBase> BreakSound;
	/** The pieces settling after a break (shared and capped across the world). */
	TSoftObjectPtr<USoundBase> DebrisSound;
	/** Footstep sound; empty = Sound, quieter. */
	TSoftObjectPtr<USoundBase> FootstepSound;
	/** Range of the random pitch multiplier applied to each played voice. */
	FVector2D PitchRange = FVector2D(0.92, 1.08);
	/** Range of the random volume multiplier applied to each played voice. */
	FVector2D VolumeRange = FVector2D(0.85, 1.0);

	/** Multiplies the shot's impulse on simulating bodies (soft materials absorb, hard ones pass it on). */
	float ImpulseScale = 1.0f;
	/** Chance (0..1) that a shot glances off; PlayImpact reports it so the shooter can draw or play a ricochet. */
	float RicochetChance = 0.0f;
	/** Impulse (kg cm/s per kg of the body, i.e. a speed change in cm/s) that breaks a breakable of this class; 0 = never. */
	float BreakSpeed = 0.0f;

	/** Sound of a body entering water; playback uses the Default row's when a row leaves it empty. */
	TSoftObjectPtr<USoundBase> SplashSound;
	/** Splash effect, with the same fallback. */
	TSoftObjectPtr<UNiagaraSystem> SplashEffect;
};

/** What one call of the impact library's play or describe operations did. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactResult
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactResult)

	/** The profile row that played (its Name), None for the default row without a name. */
	FName Row;
	/** "substrate", "material_class", "surface", "default", or "no_profile" when no profile could be loaded. */
	FString MatchedBy;
	FTeskuHitMaterial Material;
	/** The sound that played (null when nothing played). */
	USoundBase* Sound = nullptr;
	/** The first effect that was spawned. */
	UNiagaraSystem* Effect = nullptr;
	/** The decal material that was placed. */
	UMaterialInterface* Decal = nullptr;
	/** The shot glanced off (drawn against the row's RicochetChance). */
	bool bRicochet = false;
	/** The row's impulse scale (for the caller's impulse). */
	float ImpulseScale = 1.0f;
	/** The voice's volume, pitch and low-pass as played (after the row's random jitter). */
	FTeskuImpactMix Mix;
	/** True when the per-actor retrigger window or the mass-scaled energy floor kept the sound quiet. */
	bool bThrottled = false;
};

/** One recipe impact, raised at the moment the recipes would play it, whether or not the built-in playback is on. */
USTRUCT(BlueprintType)
struct TESKURECIPES_API FTeskuImpactEvent
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTeskuImpactEvent)

	ETeskuImpactEventKind Kind = ETeskuImpactEventKind::Collision;
	/** For Contact events: Slide or Roll while touching, None when the contact ended. */
	ETeskuContactKind Contact = ETeskuContactKind::None;
	/** What was hit: material class, substrate, finish, slot and the Tesku record. */
	FTeskuHitMaterial Material;
	FName Row;
	FString MatchedBy;
	/** Volume, pitch, low-pass, loudness, energy and size band, after the row's jitter: map them to your own parameters. */
	FTeskuImpactMix Mix;
	/** Effect strength 0..1.5 (bullets 1; collisions from their loudness; contacts their loop gain). */
	float Strength = 0.0f;
	/** Impact or contact speed (cm/s), when known. */
	float SpeedCmS = 0.0f;
	/** Mass (kg) of the body that sounds, when known (collisions, breaks). */
	float MassKg = 0.0f;
	/** Pieces of a Break. */
	int32 Pieces = 0;
	FVector Location = FVector::ZeroVector;
	FVector Normal = FVector::UpVector;
	/** The hit as the recipes saw it (component, face index, physical material). */
	FHitResult Hit;
	/** The actor that made the noise (the thrower, the shooter, the body that fell). */
	AActor* Source = nullptr;
	/** The sound the row has for this event, whether or not the built-in playback is on. */
	USoundBase* Sound = nullptr;
	/** True when the plugin played its own sound for this event. */
	bool bPlayedBuiltInSound = false;
};
