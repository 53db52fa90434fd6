// ULevelInstanceSubsystem: one per world; turns placed actors into a level asset of their own and
// puts one level instance (or packed level actor) in their place.
#pragma once

#include "CoreMinimal.h"
#include "LevelInstance/LevelInstanceTypes.h"
#include "UObject/Object.h"

class AActor;
class ILevelInstanceInterface;
class UWorld;

UCLASS()
class ENGINE_API ULevelInstanceSubsystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(ULevelInstanceSubsystem, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULevelInstanceSubsystem() = default;
	explicit ULevelInstanceSubsystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The world's subsystem (made on first use); null for no world or a game world. */
	static ULevelInstanceSubsystem* Get(UWorld* World);
	UWorld* GetWorld() const override { return OwningWorld; }

	/**
	 * Whether the actors can move into a level of their own: there is at least one, each is a live
	 * actor of this world's level and none is the world settings; otherwise why not.
	 */
	bool CanCreateLevelInstanceFrom(const TArray<AActor*>& ActorsToMove, FText* OutReason = nullptr) const;
	/**
	 * Writes a new level at the package name holding the actors (placed relative to the pivot),
	 * takes them out of this world and places the new instance at the pivot. Null, with nothing
	 * changed, when the check refuses, the package is taken or invalid, or the level cannot be written.
	 */
	ILevelInstanceInterface* CreateLevelInstanceFrom(const TArray<AActor*>& ActorsToMove, const FNewLevelInstanceParams& CreationParams);

private:
	UWorld* OwningWorld = nullptr;
};
