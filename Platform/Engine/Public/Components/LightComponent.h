// ULightComponent: a light that casts direct light: temperature and the light's own settings.
#pragma once

#include "Components/LightComponentBase.h"
#include "CoreMinimal.h"

UCLASS(abstract)
class ENGINE_API ULightComponent : public ULightComponentBase
{
	GENERATED_BODY()
	DECLARE_CLASS(ULightComponent, ULightComponentBase, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULightComponent() = default;
	explicit ULightComponent(const FObjectInitializer& ObjectInitializer) : ULightComponentBase(ObjectInitializer) {}

	void SetTemperature(float NewTemperature) { Temperature = NewTemperature; }
	void SetUseTemperature(bool bNewValue) { bUseTemperature = bNewValue; }

	/** Kelvin; used when bUseTemperature. */
	float Temperature = 6500.0f;
	bool bUseTemperature = false;
	float SpecularScale = 1.0f;
};
