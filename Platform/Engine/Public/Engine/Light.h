// ALight: the base of placed lights: one light component as the root.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

// Shared base of the light actors, with one component pointer and brightness and colour calls on
// the actor itself.
class ULightComponent;

UCLASS(abstract)
class ENGINE_API ALight : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ALight, AActor, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ALight() = default;
	// Creates no component: LightComponent stays null until a derived class or other code sets it.
	explicit ALight(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer) {}

	ULightComponent* GetLightComponent() const { return LightComponent; }
	void SetBrightness(float NewBrightness);
	float GetBrightness() const;
	void SetLightColor(FLinearColor NewLightColor);

	ULightComponent* LightComponent = nullptr;
};
