// UCharacterMovementComponent: how a character moves, kept as state: the movement mode, the
// velocity and the walking and jumping speeds. Nothing integrates here: tests set the mode (a
// character is on the ground while walking) and the velocity.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"

class ACharacter;

enum EMovementMode : int
{
	MOVE_None,
	MOVE_Walking,
	MOVE_NavWalking,
	MOVE_Falling,
	MOVE_Swimming,
	MOVE_Flying,
	MOVE_Custom,
	MOVE_MAX,
};

UCLASS()
class ENGINE_API UCharacterMovementComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UCharacterMovementComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCharacterMovementComponent() = default;
	explicit UCharacterMovementComponent(const FObjectInitializer& ObjectInitializer) : UActorComponent(ObjectInitializer) {}

	void SetMovementMode(EMovementMode NewMovementMode, uint8 NewCustomMode = 0);
	void StopMovementImmediately() { Velocity = FVector::ZeroVector; }
	bool IsMovingOnGround() const { return MovementMode == MOVE_Walking || MovementMode == MOVE_NavWalking; }
	bool IsFalling() const { return MovementMode == MOVE_Falling; }
	bool IsFlying() const { return MovementMode == MOVE_Flying; }
	bool IsSwimming() const { return MovementMode == MOVE_Swimming; }
	ACharacter* GetCharacterOwner() const;

	FVector Velocity = FVector::ZeroVector;
	TEnumAsByte<EMovementMode> MovementMode = MOVE_Walking;
	uint8 CustomMovementMode = 0;
	float MaxWalkSpeed = 600.0f;
	float JumpZVelocity = 420.0f;
};
