// APawn: an actor a controller possesses: movement and look input, the control rotation it may
// turn with, and the point it views from. Players take the pawns that ask for it at begin play.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class AController;

namespace EAutoReceiveInput
{
	enum Type : int
	{
		Disabled,
		Player0,
		Player1,
		Player2,
		Player3,
	};
}
using EAutoReceiveInputType = EAutoReceiveInput::Type;
DECLARE_ENUM(EAutoReceiveInputType, ENGINE_API)

UCLASS()
class ENGINE_API APawn : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(APawn, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit APawn(const FObjectInitializer& ObjectInitializer);

	/** The actor's location raised by BaseEyeHeight. */
	virtual FVector GetPawnViewLocation() const;
	/** The controller's control rotation, else zero. */
	FRotator GetControlRotation() const;
	AController* GetController() const { return Controller; }
	template <class T>
	T* GetController() const { return Cast<T>(Controller); }
	bool IsPlayerControlled() const;
	bool IsLocallyControlled() const;

	/** Adds to the movement wanted this frame (kept for tests: Testing/PlayerInputTesting.h). */
	void AddMovementInput(FVector WorldDirection, float ScaleValue = 1.0f, bool bForce = false);
	FVector GetPendingMovementInputVector() const { return ControlInputVector; }
	FVector ConsumeMovementInputVector();
	void AddControllerYawInput(float Val);
	void AddControllerPitchInput(float Val);
	void AddControllerRollInput(float Val);

	virtual void PossessedBy(AController* NewController) { Controller = NewController; }
	virtual void UnPossessed() { Controller = nullptr; }
	/** Turns the actor with the parts of the control rotation it follows. */
	virtual void FaceRotation(FRotator NewControlRotation, float DeltaTime = 0.0f);

	void BeginPlay() override;

	EAutoReceiveInput::Type AutoPossessPlayer = EAutoReceiveInput::Disabled;
	bool bUseControllerRotationPitch = false;
	bool bUseControllerRotationYaw = true;
	bool bUseControllerRotationRoll = false;
	float BaseEyeHeight = 64.0f;
	AController* Controller = nullptr;

private:
	FVector ControlInputVector = FVector::ZeroVector;
};
