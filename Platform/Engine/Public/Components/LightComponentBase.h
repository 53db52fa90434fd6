// ULightComponentBase: what every light has: intensity, colour, shadows.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"

// Holds the settings lights share and leaves their use to others. Colour goes in and out as linear
// values but is stored in eight bits per channel, so a round trip loses some precision.
UCLASS(abstract)
class ENGINE_API ULightComponentBase : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(ULightComponentBase, USceneComponent, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULightComponentBase() = default;
	explicit ULightComponentBase(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	virtual void SetIntensity(float NewIntensity) { Intensity = NewIntensity; }
	void SetLightColor(FLinearColor NewLightColor, bool bSRGB = true) { LightColor = NewLightColor.ToFColor(bSRGB); }
	// Decodes the stored bytes as sRGB, which matches bSRGB = true in SetLightColor; 0.5 stored
	// with false reads back as about 0.21.
	FLinearColor GetLightColor() const { return FLinearColor(LightColor); }
	void SetCastShadows(bool bNewValue) { CastShadows = bNewValue; }
	void SetAffectsWorld(bool bNewValue) { bAffectsWorld = bNewValue; }

	float Intensity = 3.1415926f;
	FColor LightColor = FColor::White;
	bool bAffectsWorld = true;
	bool CastShadows = true;
	float IndirectLightingIntensity = 1.0f;
};
