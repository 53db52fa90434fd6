// ULocalLightComponent: a light at a place (point, spot, rect): its reach and intensity units.
#pragma once

#include "Components/LightComponent.h"
#include "CoreMinimal.h"

// Adds a reach and a unit of intensity to a light that has a place. The number itself stays in the
// inherited Intensity, so it has meaning only together with IntensityUnits.
enum class ELightUnits : uint8
{
	Unitless,
	Candelas,
	Lumens,
	EV,
	Nits,
};
DECLARE_ENUM(ELightUnits, ENGINE_API)

UCLASS(abstract)
class ENGINE_API ULocalLightComponent : public ULightComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(ULocalLightComponent, ULightComponent, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULocalLightComponent() = default;
	explicit ULocalLightComponent(const FObjectInitializer& ObjectInitializer) : ULightComponent(ObjectInitializer) {}

	void SetAttenuationRadius(float NewRadius) { AttenuationRadius = NewRadius; }
	// Changes the unit without converting: an Intensity of 8 stays 8 when Candelas become Lumens.
	void SetIntensityUnits(ELightUnits NewUnits) { IntensityUnits = NewUnits; }

	float AttenuationRadius = 1000.0f;
	ELightUnits IntensityUnits = ELightUnits::Candelas;
};
