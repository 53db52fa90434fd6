// A static mesh's geometry as its conversion into a geometry collection reads it, copied on the
// game thread so that the conversion itself, the long part for a large mesh, runs on any thread.
#pragma once

#include "CoreMinimal.h"

struct FGeometryCollection;
class UStaticMesh;

class FTeskuFractureMeshCopy
{
public:
	/** Game thread: copies the triangles, slots and positions of the mesh's first LOD; false when it has no mesh description or no triangles. */
	bool Read(const UStaticMesh& Mesh, const FTransform& Transform);

	/**
	 * Any thread: appends the copy to Collection as one bone with one geometry, as the engine's
	 * conversion of the mesh does with its materials reindexed from MaterialBase and each of the
	 * NumMaterials slots followed by its internal material.
	 */
	void AppendTo(FGeometryCollection& Collection, int32 MaterialBase, int32 NumMaterials) const;

	int32 NumTriangles() const { return Corners.Num(); }

private:
	/** Each triangle's vertices, in the description's order of triangles. */
	TArray<FIntVector> Corners;
	/** Each triangle's slot. */
	TArray<int32> Slots;
	/** Each vertex's position, by the vertex's index. */
	TArray<FVector3f> Positions;
	FVector BuildScale = FVector::OneVector;
	FTransform Transform;
	FString Name;
};
