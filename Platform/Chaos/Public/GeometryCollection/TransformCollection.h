// FTransformCollection: the names of a collection's transform group, one element per bone (a
// fracture's root and its pieces).
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/ManagedArrayCollection.h"

class CHAOS_API FTransformCollection : public FManagedArrayCollection
{
public:
	static const FName TransformGroup;
};
