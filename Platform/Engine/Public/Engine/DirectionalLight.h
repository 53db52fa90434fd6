// ADirectionalLight: a placed sun: a directional light component, movable.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Light.h"

// A light actor for levels that can hand out its component as the directional type.
class UDirectionalLightComponent;

UCLASS()
class ENGINE_API ADirectionalLight : public ALight
{
	GENERATED_BODY()
	DECLARE_CLASS(ADirectionalLight, ALight, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ADirectionalLight() = default;
	explicit ADirectionalLight(const FObjectInitializer& ObjectInitializer);

	// This class adds no pointer of its own, and the inherited LightComponent is typed only as
	// ULightComponent.
	UDirectionalLightComponent* GetComponent() const;
};
