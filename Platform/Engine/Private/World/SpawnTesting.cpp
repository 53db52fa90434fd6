/*
 * Holds a list of classes whose next spawns are to fail. UWorld::SpawnActor asks TakeSpawnFailure
 * before it makes an actor, and each yes uses up one count.
 */
#include "Testing/SpawnTesting.h"

#include "UObject/Class.h"

namespace Tesku::Private::SpawnTesting
{
	struct FFailure
	{
		const UClass* Class = nullptr;
		int32 Count = 0;
	};

	TArray<FFailure>& Failures()
	{
		static TArray<FFailure> Instance;
		return Instance;
	}
}

void FSpawnTesting::FailNextSpawns(UClass* Class, int32 Count)
{
	if (Class && Count > 0) { Tesku::Private::SpawnTesting::Failures().Add({Class, Count}); }
}

bool FSpawnTesting::TakeSpawnFailure(const UClass* Class)
{
	TArray<Tesku::Private::SpawnTesting::FFailure>& Failures = Tesku::Private::SpawnTesting::Failures();
	for (int32 Index = 0; Index < Failures.Num(); ++Index)
	{
		// Subclasses match too. Only the first matching entry pays, so two entries of 2 fail four
		// spawns.
		if (Class && Class->IsChildOf(Failures[Index].Class))
		{
			if (--Failures[Index].Count <= 0) { Failures.RemoveAt(Index); }
			return true;
		}
	}
	return false;
}

void FSpawnTesting::Reset()
{
	Tesku::Private::SpawnTesting::Failures().Reset();
}
