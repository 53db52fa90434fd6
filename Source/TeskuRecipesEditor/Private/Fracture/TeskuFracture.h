// Voronoi fracture of a static mesh into the geometry collection a breakable swaps in.
#pragma once

#include "CoreMinimal.h"

class UGeometryCollection;
class UStaticMesh;

namespace TeskuFracture
{
	/** Cuts Mesh into Pieces Voronoi cells into Folder/GC_<name>; null, with OutError set, when it cannot. Never saves. */
	UGeometryCollection* MakeGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, const FString& Folder, FString& OutError);

	/** The package path of the mesh's geometry collection; empty for a null mesh. */
	FString GeometryCollectionPathFor(const UStaticMesh* Mesh);
}
