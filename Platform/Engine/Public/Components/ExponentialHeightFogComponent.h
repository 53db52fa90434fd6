// UExponentialHeightFogComponent: fog that thins out with height.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"

// Holds the settings of a height fog as plain public values that a reader takes as they are; the
// density setter stores its argument without a range check, so a caller must pass a sensible
// number itself.
UCLASS()
class ENGINE_API UExponentialHeightFogComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UExponentialHeightFogComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UExponentialHeightFogComponent() = default;
	explicit UExponentialHeightFogComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	void SetFogDensity(float Value) { FogDensity = Value; }

	float FogDensity = 0.02f;
	float FogHeightFalloff = 0.2f;
	FLinearColor FogInscatteringLuminance = FLinearColor(0.45f, 0.5f, 0.6f, 1.0f);
};
