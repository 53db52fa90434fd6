// FTeskuGeometryKey: the identity of a Static Mesh's geometry, by which a retexture of a mesh
// already in the project is recognised.
#pragma once

#include "CoreMinimal.h"

/** Hash, proportions and counts of a mesh's LOD 0; not valid while the hash is empty. */
struct TESKUEDITOR_API FTeskuGeometryKey
{
	FTeskuGeometryKey();
	FTeskuGeometryKey(const FTeskuGeometryKey& Other);
	FTeskuGeometryKey(FTeskuGeometryKey&& Other);
	FTeskuGeometryKey& operator=(const FTeskuGeometryKey& Other);
	FTeskuGeometryKey& operator=(FTeskuGeometryKey&& Other);
	~FTeskuGeometryKey();

	/** Lower-case hexadecimal SHA-1 over the geometry. */
	FString Hash;
	/** The bounding box's extents divided by its largest extent. */
	FVector Proportions = FVector::ZeroVector;
	int32 NumVertices = 0;
	int32 NumTriangles = 0;
	int32 NumSections = 0;

	bool IsValid() const { return !Hash.IsEmpty(); }
};
