// ACharacter: a pawn with an upright capsule and character movement; it can jump.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Pawn.h"

class UCapsuleComponent;
class UCharacterMovementComponent;

UCLASS()
class ENGINE_API ACharacter : public APawn
{
	GENERATED_BODY()
	DECLARE_CLASS(ACharacter, APawn, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit ACharacter(const FObjectInitializer& ObjectInitializer);

	UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }
	UCharacterMovementComponent* GetCharacterMovement() const { return CharacterMovement; }

	/** Asks to jump: from the ground the character leaves it at the jump speed (counted in JumpCurrentCount). */
	virtual void Jump();
	virtual void StopJumping() { bPressedJump = false; }
	FVector GetVelocity() const override;

	bool bPressedJump = false;
	int32 JumpCurrentCount = 0;

private:
	UCapsuleComponent* CapsuleComponent = nullptr;
	UCharacterMovementComponent* CharacterMovement = nullptr;
};
