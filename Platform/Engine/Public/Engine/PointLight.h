// APointLight: a placed point light.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Light.h"

// A concrete ALight that adds a pointer typed for point lights.
class UPointLightComponent;

UCLASS()
class ENGINE_API APointLight : public ALight
{
	GENERATED_BODY()
	DECLARE_CLASS(APointLight, ALight, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APointLight() = default;
	explicit APointLight(const FObjectInitializer& ObjectInitializer);

	// A separate field from the inherited LightComponent: assigning one does not change the other.
	UPointLightComponent* PointLightComponent = nullptr;
};
