// ACameraActor: a placed camera, its camera component at the root.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class UCameraComponent;

UCLASS()
class ENGINE_API ACameraActor : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ACameraActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ACameraActor() = default;
	explicit ACameraActor(const FObjectInitializer& ObjectInitializer);

	UCameraComponent* GetCameraComponent() const { return CameraComponent; }

protected:
	/** For a camera whose component is of a kind of its own: made by the subclass, then handed over. */
	ACameraActor(const FObjectInitializer& ObjectInitializer, bool bMakeCameraComponent);
	void SetCameraComponent(UCameraComponent* InCameraComponent);

private:
	friend struct FCameraActorTable;
	UCameraComponent* CameraComponent = nullptr;
};
