// The simple collision the importers make by default: one convex of 18 sides (a k-DOP) around the mesh.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

namespace UE::Interchange::Private
{
	/**
	 * Replaces the mesh's simple collision with the convex bounded by its extents along the three
	 * axes and the six diagonals of their planes, made from its built LOD 0. A flat mesh, which
	 * encloses no volume, gets none and collides by its triangles.
	 */
	void AddConvexCollision(UStaticMesh& Mesh);
}
