// USoundNode: one node of a sound cue's graph. Its inputs are child nodes; a node answers for
// how long it plays from what its children do.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** The most inputs any node takes. */
#define MAX_ALLOWED_CHILD_NODES 32

UCLASS(Abstract)
class ENGINE_API USoundNode : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USoundNode, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USoundNode() = default;
	explicit USoundNode(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	virtual int32 GetMaxChildNodes() const { return 1; }
	virtual int32 GetMinChildNodes() const { return 0; }
	/** Adds an empty input at Index (clamped to the inputs there are); nothing when the node has all it takes. */
	virtual void InsertChildNode(int32 Index);
	/** Removes the input at Index; nothing when it would leave fewer than the node needs. */
	virtual void RemoveChildNode(int32 Index);
	/** The inputs a freshly placed node shows: as many as it needs, at least one when it takes any. */
	virtual void CreateStartingConnectors();
	/** Seconds one play lasts: the longest input; INDEFINITELY_LOOPING_DURATION when a looping player is among them. */
	virtual float GetDuration() const;

	TArray<USoundNode*> ChildNodes;
};
