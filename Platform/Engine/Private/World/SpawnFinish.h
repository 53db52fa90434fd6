// The second half of a spawn: construction and begin play, run at once or when a deferred spawn finishes.
#pragma once

#include "CoreMinimal.h"

class AActor;

namespace UE::Engine::Private
{
	void FinishSpawningActor(AActor& Actor);
}
