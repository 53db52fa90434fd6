// FPostProcessSettings: the post-process settings a volume or camera applies. Each setting is used
// only while its bOverride_ flag is on; the rest come from the engine's defaults.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

enum EAutoExposureMethod : uint8
{
	AEM_Histogram,
	AEM_Basic,
	AEM_Manual,
	AEM_MAX,
};
DECLARE_ENUM(EAutoExposureMethod, ENGINE_API)

struct ENGINE_API FPostProcessSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FPostProcessSettings)

	bool bOverride_AutoExposureMethod = false;
	bool bOverride_AutoExposureBias = false;
	bool bOverride_AutoExposureApplyPhysicalCameraExposure = false;
	bool bOverride_BloomIntensity = false;
	bool bOverride_VignetteIntensity = false;
	bool bOverride_FilmGrainIntensity = false;

	EAutoExposureMethod AutoExposureMethod = AEM_Histogram;
	/** Exposure compensation in stops. */
	float AutoExposureBias = 1.0f;
	bool AutoExposureApplyPhysicalCameraExposure = true;
	float BloomIntensity = 0.675f;
	float VignetteIntensity = 0.4f;
	float FilmGrainIntensity = 0.0f;
};
