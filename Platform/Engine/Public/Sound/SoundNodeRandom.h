// USoundNodeRandom: picks one of its inputs each play, by weight; without replacement it plays
// every input once before any repeats.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundNode.h"

UCLASS()
class ENGINE_API USoundNodeRandom : public USoundNode
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundNodeRandom, USoundNode, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundNodeRandom() = default;
	explicit USoundNodeRandom(const FObjectInitializer& ObjectInitializer) : USoundNode(ObjectInitializer) {}

	int32 GetMaxChildNodes() const override { return MAX_ALLOWED_CHILD_NODES; }
	/** Adds the input with weight 1. */
	void InsertChildNode(int32 Index) override;
	void RemoveChildNode(int32 Index) override;
	/** Two inputs, as a freshly placed random node shows. */
	void CreateStartingConnectors() override;

	/** One weight per input, in input order. */
	TArray<float> Weights;
	/** Each input plays once before any plays again. */
	bool bRandomizeWithoutReplacement = false;
	/** Keeps only this many inputs loaded (0: all). */
	int32 PreselectAtLevelLoad = 0;
};
