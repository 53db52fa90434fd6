// URectLightComponent: light from a rectangle facing the component's forward axis.
#pragma once

#include "Components/LocalLightComponent.h"
#include "CoreMinimal.h"

// Keeps a rectangular light's size and barn door settings in public fields that can also be
// written directly.
UCLASS()
class ENGINE_API URectLightComponent : public ULocalLightComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(URectLightComponent, ULocalLightComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	URectLightComponent();
	explicit URectLightComponent(const FObjectInitializer& ObjectInitializer);

	// Stores the value unchecked, so zero or a negative width is kept, and calls nothing else on a
	// change.
	void SetSourceWidth(float NewValue) { SourceWidth = NewValue; }
	void SetSourceHeight(float NewValue) { SourceHeight = NewValue; }

	float SourceWidth = 64.0f;
	float SourceHeight = 64.0f;
	float BarnDoorAngle = 88.0f;
	float BarnDoorLength = 20.0f;
};
