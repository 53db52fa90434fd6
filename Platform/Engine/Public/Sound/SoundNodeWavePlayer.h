// USoundNodeWavePlayer: the leaf of a cue's graph that plays one wave, once or looping.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundNode.h"

class USoundWave;

UCLASS()
class ENGINE_API USoundNodeWavePlayer : public USoundNode
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundNodeWavePlayer, USoundNode, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundNodeWavePlayer() = default;
	explicit USoundNodeWavePlayer(const FObjectInitializer& ObjectInitializer) : USoundNode(ObjectInitializer) {}

	int32 GetMaxChildNodes() const override { return 0; }
	float GetDuration() const override;

	USoundWave* GetSoundWave() const { return SoundWave; }
	void SetSoundWave(USoundWave* Value) { SoundWave = Value; }

	/** Plays the wave again and again until the voice stops. */
	bool bLooping = false;

private:
	USoundWave* SoundWave = nullptr;
};
