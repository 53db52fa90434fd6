// FGeometryCollection: a fractured body as groups of elements: per transform a bone's transform,
// parent (-1 for a root) and name, plus the whole collection's local bounding box. Only the
// transform group holds elements here.
#pragma once

#include "CoreMinimal.h"
#include "GeometryCollection/TransformCollection.h"
#include "UObject/ObjectMacros.h"

USTRUCT()
struct CHAOS_API FGeometryCollection : public FTransformCollection
{
	GENERATED_BODY()
	DECLARE_STRUCT(FGeometryCollection)

	static const FName GeometryGroup;
	static const FName VerticesGroup;
	static const FName FacesGroup;

	/** Elements of the group; 0 for a group it does not hold. */
	int32 NumElements(FName Group) const;
	/** Appends elements (identity transforms, no parent) to the transform group; answers the first new index or INDEX_NONE. */
	int32 AddElements(int32 NumberElements, FName Group);
	void Empty();

	TArray<FTransform> Transform;
	TArray<int32> Parent;
	TArray<FString> BoneName;
	FBox BoundingBox = FBox(ForceInit);
};
