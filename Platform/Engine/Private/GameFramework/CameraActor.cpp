/*
 * Builds a camera actor whose camera component is also its root, so moving the actor moves the
 * view.
 */
#include "Camera/CameraActor.h"

#include "Camera/CameraComponent.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(ACameraActor,
	Class.Property(TEXT("CameraComponent"), &ThisClass::CameraComponent);
)

ACameraActor::ACameraActor(const FObjectInitializer& ObjectInitializer) : ACameraActor(ObjectInitializer, true) {}

// Passing false creates no component, leaving a subclass to supply its own through
// SetCameraComponent, which keeps CameraComponent and RootComponent the same.
ACameraActor::ACameraActor(const FObjectInitializer& ObjectInitializer, bool bMakeCameraComponent) : AActor(ObjectInitializer)
{
	if (bMakeCameraComponent) { SetCameraComponent(CreateDefaultSubobject<UCameraComponent>(TEXT("CameraComponent"))); }
}

void ACameraActor::SetCameraComponent(UCameraComponent* InCameraComponent)
{
	CameraComponent = InCameraComponent;
	RootComponent = CameraComponent;
}
