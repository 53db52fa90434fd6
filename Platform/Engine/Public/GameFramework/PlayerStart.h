// APlayerStart: where a player's pawn is placed when a game starts.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

class UCapsuleComponent;

UCLASS()
class ENGINE_API APlayerStart : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(APlayerStart, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	explicit APlayerStart(const FObjectInitializer& ObjectInitializer);

	UCapsuleComponent* GetCapsuleComponent() const { return CapsuleComponent; }

	FName PlayerStartTag;

private:
	UCapsuleComponent* CapsuleComponent = nullptr;
};
