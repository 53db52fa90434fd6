// FTeskuLod0Geometry: the vertices, triangles and bounds of a mesh's first level of detail, which
// collision shapes and mass estimates are made from.
#pragma once

#include "CoreMinimal.h"

struct FTeskuLod0Geometry
{
	/** One per vertex of the description, in its order; cm. */
	TArray<FVector3f> Vertices;
	/** Three per triangle: the index in Vertices of each corner's vertex; unsigned, as the hull decomposition reads them. */
	TArray<uint32> Indices;
	FBox Bounds = FBox(ForceInit);

	/** At least 4 vertices and a triangle. */
	bool IsUsable() const { return Vertices.Num() >= 4 && Indices.Num() >= 3; }
};
