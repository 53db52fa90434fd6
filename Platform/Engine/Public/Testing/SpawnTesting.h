// Knob of actor spawning for tests: the next spawns of a class (or a subclass) give nothing, as
// the engine does when a spawn is refused.
#pragma once

#include "CoreMinimal.h"

class UClass;

class ENGINE_API FSpawnTesting
{
public:
	static void FailNextSpawns(UClass* Class, int32 Count = 1);
	/** Whether the next spawn of the class is one to fail (and counts it off); UWorld::SpawnActor asks. */
	static bool TakeSpawnFailure(const UClass* Class);
	static void Reset();
};
