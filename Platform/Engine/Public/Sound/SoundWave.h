// USoundWave: recorded audio, an asset with its duration and looping flag.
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
};
