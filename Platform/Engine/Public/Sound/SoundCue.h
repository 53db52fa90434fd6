// USoundCue: a sound made of a graph of sound nodes (random picks, modulators, wave players)
// played from its first node. Its duration and looping are cached from the graph.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundBase.h"
#include "Sound/SoundNode.h"
#include "Templates/SubclassOf.h"
#include "UObject/UObjectGlobals.h"

UCLASS()
class ENGINE_API USoundCue : public USoundBase
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundCue, USoundBase, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundCue() = default;
	explicit USoundCue(const FObjectInitializer& ObjectInitializer) : USoundBase(ObjectInitializer) {}

	/** A new node inside the cue, listed among its nodes but connected to nothing yet. */
	template <class T>
	T* ConstructSoundNode(TSubclassOf<USoundNode> SoundNodeClass = T::StaticClass(), bool bSelectNewNode = true)
	{
		UClass* Class = SoundNodeClass.Get() ? SoundNodeClass.Get() : T::StaticClass();
		T* Node = static_cast<T*>(StaticConstructObject(Class, this, NAME_None, RF_Transactional));
		AllNodes.Add(Node);
		return Node;
	}

	/** Brings the editor's view of the graph up to date with the sound nodes. */
	void LinkGraphNodesFromSoundNodes();
	/** Caches the duration (and so the looping) from the graph under the first node. */
	void CacheAggregateValues();

	float GetDuration() const override { return Duration; }
	bool IsLooping() const override { return Duration >= INDEFINITELY_LOOPING_DURATION; }
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;
	void PostLoad() override;

	/** The node the cue plays from. */
	USoundNode* FirstNode = nullptr;
	/** Every node made in the cue, connected or not. */
	TArray<USoundNode*> AllNodes;
	float VolumeMultiplier = 1.0f;
	float PitchMultiplier = 1.0f;
};
