// ASceneCapture: the base of placed scene captures: a plain scene component at the root.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

UCLASS(abstract)
class ENGINE_API ASceneCapture : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ASceneCapture, AActor, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ASceneCapture() = default;
	explicit ASceneCapture(const FObjectInitializer& ObjectInitializer);
};
