// FTickableGameObject: an object that is not an actor but ticks with a world's frame, after the
// world's actors and timers. Every instance is listed while it lives; a world ticks the ones that
// name it as their world.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Stats/Stats.h"

class UWorld;

enum class ETickableTickType : uint8
{
	/** Asks IsTickable each frame. */
	Conditional,
	Always,
	Never,
};

class ENGINE_API FTickableGameObject
{
public:
	FTickableGameObject();
	virtual ~FTickableGameObject();
	FTickableGameObject(const FTickableGameObject&) = delete;
	FTickableGameObject& operator=(const FTickableGameObject&) = delete;

	virtual void Tick(float DeltaTime) = 0;
	virtual TStatId GetStatId() const = 0;
	virtual ETickableTickType GetTickableTickType() const { return ETickableTickType::Conditional; }
	virtual bool IsTickable() const { return true; }
	virtual bool IsTickableWhenPaused() const { return false; }
	/** Editor worlds outside play tick only objects that say yes here. */
	virtual bool IsTickableInEditor() const { return false; }
	/** The world whose frame ticks the object; objects without one are not ticked by any world. */
	virtual UWorld* GetTickableGameObjectWorld() const { return nullptr; }

	/** Ticks the live objects of the world, in the order they were made. */
	static void TickObjects(UWorld* World, ELevelTick TickType, bool bIsPaused, float DeltaSeconds);
};
