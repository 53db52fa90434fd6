// UPointLightComponent: light in every direction from one point.
#pragma once

#include "Components/LocalLightComponent.h"
#include "CoreMinimal.h"

// Adds the size of the light's source to the reach and intensity unit inherited from the local
// light.
UCLASS()
class ENGINE_API UPointLightComponent : public ULocalLightComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UPointLightComponent, ULocalLightComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UPointLightComponent();
	explicit UPointLightComponent(const FObjectInitializer& ObjectInitializer);

	// Zero radius and length describe a source without size.
	float SourceRadius = 0.0f;
	float SourceLength = 0.0f;
};
