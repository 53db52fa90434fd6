// ETeskuParentKind: which of the project's parent materials an instance is made from.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuParentKind : uint8
{
	Base = 0,
	/** For materials with a height map. */
	Displaced = 1,
	/** For the atlas material of an agent-built asset (textures read from UV channel 1). */
	Atlas = 2,
};
