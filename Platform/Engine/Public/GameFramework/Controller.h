// AController: what possesses a pawn and holds the rotation it looks along.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class APawn;

UCLASS(abstract)
class ENGINE_API AController : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AController, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AController() = default;
	explicit AController(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer) {}

	/** Takes the pawn over (leaving any pawn held before, and the pawn's previous controller). */
	virtual void Possess(APawn* InPawn);
	virtual void UnPossess();
	APawn* GetPawn() const { return Pawn; }
	template <class T>
	T* GetPawn() const { return Cast<T>(Pawn); }

	virtual void SetControlRotation(const FRotator& NewRotation) { ControlRotation = NewRotation; }
	FRotator GetControlRotation() const { return ControlRotation; }
	virtual bool IsLocalController() const { return true; }
	bool IsPlayerController() const { return bIsPlayerController; }

protected:
	FRotator ControlRotation = FRotator::ZeroRotator;
	APawn* Pawn = nullptr;
	bool bIsPlayerController = false;
};
