// USoundNodeModulator: varies the volume and pitch of its one input by a fresh draw per play.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundNode.h"

UCLASS()
class ENGINE_API USoundNodeModulator : public USoundNode
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundNodeModulator, USoundNode, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundNodeModulator() = default;
	explicit USoundNodeModulator(const FObjectInitializer& ObjectInitializer) : USoundNode(ObjectInitializer) {}

	float PitchMin = 0.95f;
	float PitchMax = 1.05f;
	float VolumeMin = 0.95f;
	float VolumeMax = 1.05f;
};
