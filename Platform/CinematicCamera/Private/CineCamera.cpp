/*
 * Registers the cine camera types and derives the camera's view angle from its lens and sensor.
 * The constructor and SetCurrentFocalLength both end in UpdateFieldOfView, which writes the angle
 * and aspect ratio into the base camera's fields. Writing Filmback or CurrentFocalLength directly
 * does not pass through that step.
 */
#include "CineCameraActor.h"
#include "CineCameraComponent.h"

#include "Modules/ModuleManager.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, CinematicCamera)

IMPLEMENT_STRUCT(FCameraFilmbackSettings, TEXT("/Script/CinematicCamera"),
	Struct.Property(TEXT("SensorWidth"), &ThisStruct::SensorWidth);
	Struct.Property(TEXT("SensorHeight"), &ThisStruct::SensorHeight);
	Struct.Property(TEXT("SensorAspectRatio"), &ThisStruct::SensorAspectRatio);
)

IMPLEMENT_STRUCT(FCameraLensSettings, TEXT("/Script/CinematicCamera"),
	Struct.Property(TEXT("MinFocalLength"), &ThisStruct::MinFocalLength);
	Struct.Property(TEXT("MaxFocalLength"), &ThisStruct::MaxFocalLength);
)

IMPLEMENT_CLASS(UCineCameraComponent,
	Class.Property(TEXT("Filmback"), &ThisClass::Filmback, CPF_Edit);
	Class.Property(TEXT("LensSettings"), &ThisClass::LensSettings, CPF_Edit);
	Class.Property(TEXT("CurrentFocalLength"), &ThisClass::CurrentFocalLength, CPF_Edit);
	Class.Property(TEXT("CurrentAperture"), &ThisClass::CurrentAperture, CPF_Edit);
)

IMPLEMENT_CLASS(ACineCameraActor,
	Class.Property(TEXT("CineCameraComponent"), &ThisClass::CineCameraComponent);
)

UCineCameraComponent::UCineCameraComponent(const FObjectInitializer& ObjectInitializer) : UCameraComponent(ObjectInitializer)
{
	// Brings the base fields in line with the defaults: 35 mm on a 23.76 mm wide sensor gives
	// about 37.5 degrees.
	UpdateFieldOfView();
}

void UCineCameraComponent::SetCurrentFocalLength(float InFocalLength)
{
	// With the default lens, a request for 2 mm becomes 4 mm.
	CurrentFocalLength = FMath::Clamp(InFocalLength, LensSettings.MinFocalLength, LensSettings.MaxFocalLength);
	UpdateFieldOfView();
}

float UCineCameraComponent::GetHorizontalFieldOfView() const
{
	// A focal length of zero or less answers 0 degrees, which avoids a division by zero.
	return CurrentFocalLength > 0.0f ? FMath::RadiansToDegrees(2.0f * FMath::Atan(Filmback.SensorWidth / (2.0f * CurrentFocalLength))) : 0.0f;
}

float UCineCameraComponent::GetVerticalFieldOfView() const
{
	return CurrentFocalLength > 0.0f ? FMath::RadiansToDegrees(2.0f * FMath::Atan(Filmback.SensorHeight / (2.0f * CurrentFocalLength))) : 0.0f;
}

void UCineCameraComponent::UpdateFieldOfView()
{
	// The plain camera's view follows the lens, so code reading FieldOfView sees the same angle.
	FieldOfView = GetHorizontalFieldOfView();
	// 23.76 / 13.365 is about 1.78. A sensor without height keeps the previous ratio.
	AspectRatio = Filmback.SensorHeight > 0.0f ? Filmback.SensorWidth / Filmback.SensorHeight : AspectRatio;
}

ACineCameraActor::ACineCameraActor(const FObjectInitializer& ObjectInitializer) : ACameraActor(ObjectInitializer, false)
{
	CineCameraComponent = CreateDefaultSubobject<UCineCameraComponent>(TEXT("CameraComponent"));
	// The base class gets the same object that GetCineCameraComponent returns.
	SetCameraComponent(CineCameraComponent);
}
