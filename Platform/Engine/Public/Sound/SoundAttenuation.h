// USoundAttenuation: shared distance settings for the sounds that name it: how loudness falls
// off, whether the voice is placed in space, and the low-pass that thickens with distance.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** How loudness falls between the inner shape and the falloff distance. */
enum class EAttenuationDistanceModel : uint8
{
	Linear,
	Logarithmic,
	Inverse,
	LogReverse,
	NaturalSound,
	Custom,
};
DECLARE_ENUM(EAttenuationDistanceModel, ENGINE_API)

namespace EAttenuationShape
{
	enum Type : uint8
	{
		Sphere,
		Capsule,
		Box,
		Cone,
	};
}
using EAttenuationShapeType = EAttenuationShape::Type;
DECLARE_ENUM(EAttenuationShapeType, ENGINE_API)

struct ENGINE_API FSoundAttenuationSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FSoundAttenuationSettings)

	EAttenuationDistanceModel DistanceAlgorithm = EAttenuationDistanceModel::Linear;
	TEnumAsByte<EAttenuationShape::Type> AttenuationShape = EAttenuationShape::Sphere;
	/** The inner shape, full loudness inside: a sphere's radius in X (cm). */
	FVector AttenuationShapeExtents = FVector(400.0, 0.0, 0.0);
	/** Distance beyond the inner shape over which the sound falls to silence (cm). */
	float FalloffDistance = 3600.0f;
	/** Loudness at the falloff's end for the logarithmic and natural models. */
	float dBAttenuationAtMax = -60.0f;
	bool bAttenuate = true;
	bool bSpatialize = true;
	/** Air absorption: a low-pass filter that closes with distance. */
	bool bAttenuateWithLPF = false;
	float LPFRadiusMin = 3000.0f;
	float LPFRadiusMax = 6000.0f;
	float LPFFrequencyAtMin = 20000.0f;
	float LPFFrequencyAtMax = 20000.0f;
};

UCLASS()
class ENGINE_API USoundAttenuation : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundAttenuation, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundAttenuation() = default;
	explicit USoundAttenuation(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	FSoundAttenuationSettings Attenuation;
};
