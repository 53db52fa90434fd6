// AExponentialHeightFog: the placed height fog (its component is the root).
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

// An actor that carries height fog into a level and gives typed access to its fog component.
class UExponentialHeightFogComponent;

UCLASS()
class ENGINE_API AExponentialHeightFog : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AExponentialHeightFog, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AExponentialHeightFog() = default;
	explicit AExponentialHeightFog(const FObjectInitializer& ObjectInitializer);

	UExponentialHeightFogComponent* GetComponent() const { return Component; }

	// GetComponent returns this pointer unchecked, so it gives null on an object made by the
	// default constructor.
	UExponentialHeightFogComponent* Component = nullptr;
};
