// The per-tick force journal of simulated bodies, cleared by the world as each tick starts.
#pragma once

#include "CoreMinimal.h"

class UWorld;

namespace UE::Engine::Private
{
	void ClearBodyForces(const UWorld* World);
}
