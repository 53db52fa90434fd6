// The package of a world made without one: "/Temp/Untitled_N" for the first N not taken.
#pragma once

#include "CoreMinimal.h"

class UPackage;

namespace UE::Engine::Private
{
	UPackage* MakeUntitledWorldPackage();
}
