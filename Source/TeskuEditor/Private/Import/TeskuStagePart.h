// FTeskuStagePart: one child of a package's root prim that holds geometry, placed in engine space.
#pragma once

#include "CoreMinimal.h"

struct FTeskuStagePart
{
	/** The child prim's name. */
	FString Name;
	/** The child prim's path, as USD writes it. */
	FString PrimPath;
	/** The child's local-to-world relative to the root's parent, in engine space. */
	FTransform Transform = FTransform::Identity;
	/** The child's world bounds in engine space; not valid when it has none. */
	FBox WorldBounds = FBox(ForceInit);
};
