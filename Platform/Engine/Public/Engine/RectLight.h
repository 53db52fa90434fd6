// ARectLight: a placed rectangular light.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Light.h"

// A concrete ALight that adds a pointer typed for rectangular lights.
class URectLightComponent;

UCLASS()
class ENGINE_API ARectLight : public ALight
{
	GENERATED_BODY()
	DECLARE_CLASS(ARectLight, ALight, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ARectLight() = default;
	explicit ARectLight(const FObjectInitializer& ObjectInitializer);

	// Starts null, as the inherited LightComponent does; code that replaces the component must set
	// both.
	URectLightComponent* RectLightComponent = nullptr;
};
