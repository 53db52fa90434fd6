/*
 * Registers the post process settings and the volume that carries them with the property table, so
 * that they can be reached by name at run time. Each setting is a pair of properties, a value and
 * a flag with the same name behind bOverride_, and a new setting needs both. The volume exposes
 * the whole struct as its Settings property, next to its own fields for extent, priority and
 * blending. No blending happens here: the code describes the data and gives the volume a root
 * component.
 */
#include "Engine/PostProcessVolume.h"

#include "Components/SceneComponent.h"
#include "UObject/PropertyTable.h"

// The text is the name a value goes by, so an enumerator without a row here has no name to be
// found under.
IMPLEMENT_ENUM(EAutoExposureMethod, TEXT("/Script/Engine"),
	{AEM_Histogram, TEXT("AEM_Histogram")},
	{AEM_Basic, TEXT("AEM_Basic")},
	{AEM_Manual, TEXT("AEM_Manual")},
	{AEM_MAX, TEXT("AEM_MAX")})

IMPLEMENT_STRUCT(FPostProcessSettings, TEXT("/Script/Engine"),
	Struct.Property(TEXT("bOverride_AutoExposureMethod"), &ThisStruct::bOverride_AutoExposureMethod);
	Struct.Property(TEXT("bOverride_AutoExposureBias"), &ThisStruct::bOverride_AutoExposureBias);
	Struct.Property(TEXT("bOverride_AutoExposureApplyPhysicalCameraExposure"), &ThisStruct::bOverride_AutoExposureApplyPhysicalCameraExposure);
	Struct.Property(TEXT("bOverride_BloomIntensity"), &ThisStruct::bOverride_BloomIntensity);
	Struct.Property(TEXT("bOverride_VignetteIntensity"), &ThisStruct::bOverride_VignetteIntensity);
	Struct.Property(TEXT("bOverride_FilmGrainIntensity"), &ThisStruct::bOverride_FilmGrainIntensity);
	Struct.Property(TEXT("AutoExposureMethod"), &ThisStruct::AutoExposureMethod);
	Struct.Property(TEXT("AutoExposureBias"), &ThisStruct::AutoExposureBias);
	Struct.Property(TEXT("AutoExposureApplyPhysicalCameraExposure"), &ThisStruct::AutoExposureApplyPhysicalCameraExposure);
	Struct.Property(TEXT("BloomIntensity"), &ThisStruct::BloomIntensity);
	Struct.Property(TEXT("VignetteIntensity"), &ThisStruct::VignetteIntensity);
	Struct.Property(TEXT("FilmGrainIntensity"), &ThisStruct::FilmGrainIntensity);
)

IMPLEMENT_CLASS(APostProcessVolume,
	Class.Property(TEXT("Settings"), &ThisClass::Settings, CPF_Edit);
	Class.Property(TEXT("bUnbound"), &ThisClass::bUnbound, CPF_Edit);
	Class.Property(TEXT("bEnabled"), &ThisClass::bEnabled, CPF_Edit);
	Class.Property(TEXT("Priority"), &ThisClass::Priority, CPF_Edit);
	Class.Property(TEXT("BlendRadius"), &ThisClass::BlendRadius, CPF_Edit);
	Class.Property(TEXT("BlendWeight"), &ThisClass::BlendWeight, CPF_Edit);
)

APostProcessVolume::APostProcessVolume(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	// The engine's volume has a brush at its root; a plain component stands in for it.
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("BrushComponent0"));
}
