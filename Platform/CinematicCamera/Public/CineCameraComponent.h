// UCineCameraComponent: a camera with a filmback (sensor) and a lens; its field of view follows
// from the focal length and the sensor width.
#pragma once

#include "Camera/CameraComponent.h"
#include "CoreMinimal.h"

/** The sensor, in millimetres. The default is a 16:9 DSLR sensor. */
struct CINEMATICCAMERA_API FCameraFilmbackSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FCameraFilmbackSettings)

	float SensorWidth = 23.76f;
	float SensorHeight = 13.365f;
	/** Width over height, kept in step with the two sides. */
	float SensorAspectRatio = 23.76f / 13.365f;
};

/** What the lens allows, in millimetres. */
struct CINEMATICCAMERA_API FCameraLensSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FCameraLensSettings)

	float MinFocalLength = 4.0f;
	float MaxFocalLength = 1000.0f;
};

UCLASS()
class CINEMATICCAMERA_API UCineCameraComponent : public UCameraComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UCineCameraComponent, UCameraComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/CinematicCamera"), CINEMATICCAMERA_API)

public:
	UCineCameraComponent() = default;
	explicit UCineCameraComponent(const FObjectInitializer& ObjectInitializer);

	/** Sets the focal length (mm), kept inside the lens's range. */
	void SetCurrentFocalLength(float InFocalLength);
	float GetCurrentFocalLength() const { return CurrentFocalLength; }
	/** 2 atan(sensor width / 2 f), in degrees. */
	float GetHorizontalFieldOfView() const;
	/** 2 atan(sensor height / 2 f), in degrees. */
	float GetVerticalFieldOfView() const;

	FCameraFilmbackSettings Filmback;
	FCameraLensSettings LensSettings;
	float CurrentFocalLength = 35.0f;
	float CurrentAperture = 2.8f;

private:
	void UpdateFieldOfView();
};
