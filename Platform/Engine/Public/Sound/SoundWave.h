// USoundWave: recorded audio, an asset with its duration, channels, sample rate and looping flag.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundBase.h"

UCLASS()
class ENGINE_API USoundWave : public USoundBase
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundWave, USoundBase, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundWave() = default;
	explicit USoundWave(const FObjectInitializer& ObjectInitializer) : USoundBase(ObjectInitializer) {}

	bool IsLooping() const override { return bLooping; }

	bool bLooping = false;
	int32 NumChannels = 0;
	/** Frames per second of the recording. */
	int32 SampleRate = 0;
};
