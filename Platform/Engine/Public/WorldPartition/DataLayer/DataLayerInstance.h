// UDataLayerInstance: one Data Layer of a partitioned level, standing for its Data Layer asset, with
// the level's actors it holds (the engine records those on the actors).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class AActor;
class UDataLayerAsset;

UCLASS()
class ENGINE_API UDataLayerInstance : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UDataLayerInstance, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UDataLayerInstance() = default;
	explicit UDataLayerInstance(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The asset's name ("DL_Props"), or the instance's own without one. */
	FString GetDataLayerShortName() const;
	/** The asset's path, or the instance's own without one. */
	FString GetDataLayerFullName() const;
	const UDataLayerAsset* GetAsset() const { return DataLayerAsset; }

	/** True when the actor is in this layer. */
	bool ContainsActor(const AActor* Actor) const;
	/** The actors of this layer that still exist. */
	TArray<AActor*> GetActors() const;

	TObjectPtr<UDataLayerAsset> DataLayerAsset;
	/** Stand-in: the actors of the layer, saved with the level. */
	TArray<TObjectPtr<AActor>> Actors;
};
