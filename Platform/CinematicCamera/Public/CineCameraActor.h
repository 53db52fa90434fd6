// ACineCameraActor: a placed camera whose root is a cine camera component.
#pragma once

#include "Camera/CameraActor.h"
#include "CoreMinimal.h"

class UCineCameraComponent;

UCLASS()
class CINEMATICCAMERA_API ACineCameraActor : public ACameraActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ACineCameraActor, ACameraActor, CLASS_None, CASTCLASS_None, TEXT("/Script/CinematicCamera"), CINEMATICCAMERA_API)

public:
	// Creates no component, so the pointer below starts out null.
	ACineCameraActor() = default;
	explicit ACineCameraActor(const FObjectInitializer& ObjectInitializer);

	UCineCameraComponent* GetCineCameraComponent() const { return CineCameraComponent; }

private:
	friend struct FCineCameraActorTable;
	// Set by the initializer constructor, which also hands it to the base class; kept here under
	// its own type so that callers need no cast.
	UCineCameraComponent* CineCameraComponent = nullptr;
};
