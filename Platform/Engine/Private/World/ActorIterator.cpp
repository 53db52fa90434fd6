/*
 * Takes a snapshot of matching live actors across the world's levels and steps through it, so
 * actors spawned later are not visited.
 */
#include "EngineUtils.h"

FActorIteratorBase::FActorIteratorBase(const UWorld* World, const UClass* Class)
{
	if (!World || !Class) { return; }
	for (const ULevel* Level : World->GetLevels())
	{
		for (AActor* Actor : Level->Actors)
		{
			if (Actor && Actor->IsA(Class) && !Actor->IsPendingKillPending()) { Actors.Add(Actor); }
		}
	}
}

void FActorIteratorBase::Advance()
{
	// Skips actors destroyed since the list was taken.
	do { ++Index; } while (Index < Actors.Num() && Actors[Index]->IsPendingKillPending());
}
