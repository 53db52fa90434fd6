// Light components and the placed lights, atmosphere and fog.
#include "Components/DirectionalLightComponent.h"
#include "Components/ExponentialHeightFogComponent.h"
#include "Components/PointLightComponent.h"
#include "Components/RectLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Engine/DirectionalLight.h"
#include "Engine/ExponentialHeightFog.h"
#include "Engine/PointLight.h"
#include "Engine/RectLight.h"
#include "Engine/SkyLight.h"
#include "Engine/TextureCube.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"

// Units are listed by their bare names, without the enum's prefix. In the class tables below, each
// class lists only the fields it adds: the point and rect light tables have no Intensity, which
// ULightComponentBase registers, and no AttenuationRadius, which comes from ULocalLightComponent.
IMPLEMENT_ENUM(ELightUnits, TEXT("/Script/Engine"),
	{ELightUnits::Unitless, TEXT("Unitless")},
	{ELightUnits::Candelas, TEXT("Candelas")},
	{ELightUnits::Lumens, TEXT("Lumens")},
	{ELightUnits::EV, TEXT("EV")},
	{ELightUnits::Nits, TEXT("Nits")})

IMPLEMENT_ENUM(ESkyLightSourceType, TEXT("/Script/Engine"),
	{SLS_CapturedScene, TEXT("SLS_CapturedScene")},
	{SLS_SpecifiedCubemap, TEXT("SLS_SpecifiedCubemap")},
	{SLS_MAX, TEXT("SLS_MAX")})

IMPLEMENT_CLASS(ULightComponentBase,
	Class.Property(TEXT("Intensity"), &ThisClass::Intensity, CPF_Edit);
	Class.Property(TEXT("LightColor"), &ThisClass::LightColor, CPF_Edit);
	Class.Property(TEXT("bAffectsWorld"), &ThisClass::bAffectsWorld, CPF_Edit);
	Class.Property(TEXT("CastShadows"), &ThisClass::CastShadows, CPF_Edit);
	Class.Property(TEXT("IndirectLightingIntensity"), &ThisClass::IndirectLightingIntensity, CPF_Edit);
)

IMPLEMENT_CLASS(ULightComponent,
	Class.Property(TEXT("Temperature"), &ThisClass::Temperature, CPF_Edit);
	Class.Property(TEXT("bUseTemperature"), &ThisClass::bUseTemperature, CPF_Edit);
	Class.Property(TEXT("SpecularScale"), &ThisClass::SpecularScale, CPF_Edit);
)

IMPLEMENT_CLASS(UDirectionalLightComponent,
	Class.Property(TEXT("bAtmosphereSunLight"), &ThisClass::bAtmosphereSunLight, CPF_Edit);
	Class.Property(TEXT("LightSourceAngle"), &ThisClass::LightSourceAngle, CPF_Edit);
)

IMPLEMENT_CLASS(ULocalLightComponent,
	Class.Property(TEXT("AttenuationRadius"), &ThisClass::AttenuationRadius, CPF_Edit);
	Class.Property(TEXT("IntensityUnits"), &ThisClass::IntensityUnits, CPF_Edit);
)

IMPLEMENT_CLASS(UPointLightComponent,
	Class.Property(TEXT("SourceRadius"), &ThisClass::SourceRadius, CPF_Edit);
	Class.Property(TEXT("SourceLength"), &ThisClass::SourceLength, CPF_Edit);
)

IMPLEMENT_CLASS(URectLightComponent,
	Class.Property(TEXT("SourceWidth"), &ThisClass::SourceWidth, CPF_Edit);
	Class.Property(TEXT("SourceHeight"), &ThisClass::SourceHeight, CPF_Edit);
	Class.Property(TEXT("BarnDoorAngle"), &ThisClass::BarnDoorAngle, CPF_Edit);
	Class.Property(TEXT("BarnDoorLength"), &ThisClass::BarnDoorLength, CPF_Edit);
)

IMPLEMENT_CLASS(USkyLightComponent,
	Class.Property(TEXT("SourceType"), &ThisClass::SourceType, CPF_Edit);
	Class.Property(TEXT("Cubemap"), &ThisClass::Cubemap, CPF_Edit);
	Class.Property(TEXT("bRealTimeCapture"), &ThisClass::bRealTimeCapture, CPF_Edit);
	Class.Property(TEXT("SkyDistanceThreshold"), &ThisClass::SkyDistanceThreshold, CPF_Edit);
)

IMPLEMENT_CLASS(USkyAtmosphereComponent,
	Class.Property(TEXT("BottomRadius"), &ThisClass::BottomRadius, CPF_Edit);
	Class.Property(TEXT("AtmosphereHeight"), &ThisClass::AtmosphereHeight, CPF_Edit);
)

IMPLEMENT_CLASS(UExponentialHeightFogComponent,
	Class.Property(TEXT("FogDensity"), &ThisClass::FogDensity, CPF_Edit);
	Class.Property(TEXT("FogHeightFalloff"), &ThisClass::FogHeightFalloff, CPF_Edit);
	Class.Property(TEXT("FogInscatteringLuminance"), &ThisClass::FogInscatteringLuminance, CPF_Edit);
)

IMPLEMENT_CLASS(ALight,
	Class.Property(TEXT("LightComponent"), &ThisClass::LightComponent);
)

IMPLEMENT_CLASS(ADirectionalLight)

IMPLEMENT_CLASS(APointLight,
	Class.Property(TEXT("PointLightComponent"), &ThisClass::PointLightComponent);
)

IMPLEMENT_CLASS(ARectLight,
	Class.Property(TEXT("RectLightComponent"), &ThisClass::RectLightComponent);
)

IMPLEMENT_CLASS(ASkyLight,
	Class.Property(TEXT("LightComponent"), &ThisClass::LightComponent);
)

IMPLEMENT_CLASS(ASkyAtmosphere,
	Class.Property(TEXT("SkyAtmosphereComponent"), &ThisClass::SkyAtmosphereComponent);
)

IMPLEMENT_CLASS(AExponentialHeightFog,
	Class.Property(TEXT("Component"), &ThisClass::Component);
)

// Components: the engine's defaults per kind of light.

UDirectionalLightComponent::UDirectionalLightComponent()
{
	// Set in the body, after the base class has been constructed, so it replaces the inherited
	// default.
	Intensity = 10.0f;
}

// Repeats the value of the default constructor, since neither constructor calls the other. Change
// both together, or the brightness would depend on how the component was made; the same goes for
// the pairs below.
UDirectionalLightComponent::UDirectionalLightComponent(const FObjectInitializer& ObjectInitializer) : ULightComponent(ObjectInitializer)
{
	Intensity = 10.0f;
}

UPointLightComponent::UPointLightComponent()
{
	Intensity = 8.0f;
}

UPointLightComponent::UPointLightComponent(const FObjectInitializer& ObjectInitializer) : ULocalLightComponent(ObjectInitializer)
{
	Intensity = 8.0f;
}

URectLightComponent::URectLightComponent()
{
	Intensity = 8.0f;
}

URectLightComponent::URectLightComponent(const FObjectInitializer& ObjectInitializer) : ULocalLightComponent(ObjectInitializer)
{
	Intensity = 8.0f;
}

USkyLightComponent::USkyLightComponent()
{
	Intensity = 1.0f;
}

// Derives from ULightComponentBase directly, so the temperature and specular settings registered
// on ULightComponent are not part of a sky light.
USkyLightComponent::USkyLightComponent(const FObjectInitializer& ObjectInitializer) : ULightComponentBase(ObjectInitializer)
{
	Intensity = 1.0f;
}

// Actors

void ALight::SetBrightness(float NewBrightness)
{
	// Uses the component's setter and not the bare field. Without a component the call does
	// nothing.
	if (LightComponent) { LightComponent->SetIntensity(NewBrightness); }
}

float ALight::GetBrightness() const
{
	// Without a component the result is 0, which looks the same as a light dimmed to 0. A newly
	// made point light returns 8, the value from its component's constructor.
	return LightComponent ? LightComponent->Intensity : 0.0f;
}

void ALight::SetLightColor(FLinearColor NewLightColor)
{
	if (LightComponent) { LightComponent->SetLightColor(NewLightColor); }
}

// One component is stored under two pointers: LightComponent serves the shared functions of
// ALight, and RootComponent gives the actor its transform. Both must name the same object, or
// changing the brightness and moving the actor would affect different components.
ADirectionalLight::ADirectionalLight(const FObjectInitializer& ObjectInitializer) : ALight(ObjectInitializer)
{
	UDirectionalLightComponent* Component = CreateDefaultSubobject<UDirectionalLightComponent>(TEXT("LightComponent0"));
	// Lights start as stationary, set on the field before the component becomes the root.
	Component->Mobility = EComponentMobility::Stationary;
	LightComponent = Component;
	RootComponent = Component;
}

UDirectionalLightComponent* ADirectionalLight::GetComponent() const
{
	// The base pointer has a more general type, so the cast brings back the directional one; it
	// gives null if there is no component or it is of another kind.
	return Cast<UDirectionalLightComponent>(LightComponent);
}

// Keeps a third, typed pointer to the same component besides the two that a directional light
// sets. Code that swaps the component has to update all three.
APointLight::APointLight(const FObjectInitializer& ObjectInitializer) : ALight(ObjectInitializer)
{
	PointLightComponent = CreateDefaultSubobject<UPointLightComponent>(TEXT("LightComponent0"));
	PointLightComponent->Mobility = EComponentMobility::Stationary;
	// Links the typed component to ALight. Without this line SetBrightness and SetLightColor would
	// do nothing on a point light, and GetBrightness would return 0.
	LightComponent = PointLightComponent;
	RootComponent = PointLightComponent;
}

// Built like the point light. The subobject name LightComponent0 can be the same in each light
// class because it only has to be unique within its own actor.
ARectLight::ARectLight(const FObjectInitializer& ObjectInitializer) : ALight(ObjectInitializer)
{
	RectLightComponent = CreateDefaultSubobject<URectLightComponent>(TEXT("LightComponent0"));
	RectLightComponent->Mobility = EComponentMobility::Stationary;
	LightComponent = RectLightComponent;
	RootComponent = RectLightComponent;
}

// Not an ALight: it derives from AActor and has its own LightComponent, so SetBrightness and the
// other ALight functions are not available on it. Callers change the component itself.
ASkyLight::ASkyLight(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	LightComponent = CreateDefaultSubobject<USkyLightComponent>(TEXT("SkyLightComponent0"));
	LightComponent->Mobility = EComponentMobility::Stationary;
	RootComponent = LightComponent;
}

// Sets no mobility, unlike the lights above, so the component keeps the default of its class.
ASkyAtmosphere::ASkyAtmosphere(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	SkyAtmosphereComponent = CreateDefaultSubobject<USkyAtmosphereComponent>(TEXT("SkyAtmosphereComponent"));
	RootComponent = SkyAtmosphereComponent;
}

// The property is called Component while the subobject is named HeightFogComponent0; a lookup by
// property name and one by object name therefore need different texts.
AExponentialHeightFog::AExponentialHeightFog(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	Component = CreateDefaultSubobject<UExponentialHeightFogComponent>(TEXT("HeightFogComponent0"));
	RootComponent = Component;
}
