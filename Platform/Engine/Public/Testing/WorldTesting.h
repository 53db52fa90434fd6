// Test seams of worlds in play: game worlds as a packaged game would run them, the pause, the
// network role, and ending play with a chosen reason.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"

class UWorld;

struct ENGINE_API FWorldTesting
{
	/**
	 * A new Game world with its world settings, in a world context of the engine when one runs,
	 * its subsystems made and, with bBeginPlay, play begun.
	 */
	static UWorld* CreateGameWorld(bool bBeginPlay = true);
	/** Ends play with the reason, then destroys the world and drops its world context. */
	static void DestroyWorld(UWorld* World, EEndPlayReason::Type Reason = EEndPlayReason::LevelTransition);
	/** A paused world keeps real time running and stops game time, timers and ordinary ticks. */
	static void SetPaused(UWorld* World, bool bPaused);
	/** NM_DedicatedServer makes the world run as a server without audio or effects. */
	static void SetNetMode(UWorld* World, ENetMode NetMode);
};
