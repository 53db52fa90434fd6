// ASkyLight: a placed sky light.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

// A sky light actor built directly on AActor, so casts to ALight do not match it.
class USkyLightComponent;

UCLASS()
class ENGINE_API ASkyLight : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ASkyLight, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ASkyLight() = default;
	explicit ASkyLight(const FObjectInitializer& ObjectInitializer);

	USkyLightComponent* GetLightComponent() const { return LightComponent; }

	// Declared here because there is no ALight base to inherit it from; null until set.
	USkyLightComponent* LightComponent = nullptr;
};
