// USkyLightComponent: light from the whole sky: a capture of the scene far away, or a given cube map.
#pragma once

#include "Components/LightComponentBase.h"
#include "CoreMinimal.h"

class UTextureCube;

enum ESkyLightSourceType : uint8
{
	SLS_CapturedScene,
	SLS_SpecifiedCubemap,
	SLS_MAX,
};
DECLARE_ENUM(ESkyLightSourceType, ENGINE_API)

UCLASS()
class ENGINE_API USkyLightComponent : public ULightComponentBase
{
	GENERATED_BODY()
	DECLARE_CLASS(USkyLightComponent, ULightComponentBase, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkyLightComponent();
	explicit USkyLightComponent(const FObjectInitializer& ObjectInitializer);

	void SetCubemap(UTextureCube* NewCubemap) { Cubemap = NewCubemap; }
	void SetRealTimeCapture(bool bInRealTimeCapture) { bRealTimeCapture = bInRealTimeCapture; }
	bool IsRealTimeCaptureEnabled() const { return bRealTimeCapture; }
	/** Stand-in of the capture: counts the recaptures. */
	void RecaptureSky() { ++RecaptureCount; }
	int32 GetRecaptureCount() const { return RecaptureCount; }

	ESkyLightSourceType SourceType = SLS_CapturedScene;
	UTextureCube* Cubemap = nullptr;
	bool bRealTimeCapture = false;
	float SkyDistanceThreshold = 150000.0f;

private:
	int32 RecaptureCount = 0;
};
