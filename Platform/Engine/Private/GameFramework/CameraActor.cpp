#include "Camera/CameraActor.h"

#include "Camera/CameraComponent.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(ACameraActor,
	Class.Property(TEXT("CameraComponent"), &ThisClass::CameraComponent);
)

ACameraActor::ACameraActor(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	CameraComponent = CreateDefaultSubobject<UCameraComponent>(TEXT("CameraComponent"));
	RootComponent = CameraComponent;
}
