// FTransformCollection: the names of a collection's transform group, one element per bone (a
// fracture's root and its pieces).
#pragma once

#include "CoreMinimal.h"

class CHAOS_API FTransformCollection
{
public:
	static const FName TransformGroup;
};
