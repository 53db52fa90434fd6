// UDirectionalLightComponent: light from infinitely far along the component's forward axis (the sun).
#pragma once

#include "Components/LightComponent.h"
#include "CoreMinimal.h"

UCLASS()
class ENGINE_API UDirectionalLightComponent : public ULightComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UDirectionalLightComponent, ULightComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDirectionalLightComponent();
	explicit UDirectionalLightComponent(const FObjectInitializer& ObjectInitializer);

	/** Lets the sky atmosphere take its sun direction from this light. */
	void SetAtmosphereSunLight(bool bNewValue) { bAtmosphereSunLight = bNewValue; }
	bool IsUsedAsAtmosphereSunLight() const { return bAtmosphereSunLight; }

	bool bAtmosphereSunLight = false;
	float LightSourceAngle = 0.5357f;
};
