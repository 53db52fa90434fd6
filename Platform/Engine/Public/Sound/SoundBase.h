// USoundBase: something that can be played as a voice: a wave, a cue. It knows how long it runs
// and whether it loops; nothing is heard here.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class USoundAttenuation;

/** The duration a looping sound reports: it never ends by itself. */
#define INDEFINITELY_LOOPING_DURATION 10000.0f

UCLASS(Abstract)
class ENGINE_API USoundBase : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundBase, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundBase() = default;
	explicit USoundBase(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Seconds one play lasts; a looping sound never ends by itself. */
	virtual float GetDuration() const { return Duration; }
	virtual bool IsLooping() const { return false; }

	float Duration = 0.0f;
	/** How the sound fades and filters with distance; none plays it unattenuated. */
	USoundAttenuation* AttenuationSettings = nullptr;
};
