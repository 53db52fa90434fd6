// Edge-collapse simplification of a soup over meshoptimizer. Each corner becomes a wedge (its vertex
// with its group, material id and UVs); where wedges of one vertex differ the simplifier sees a seam
// and keeps it, so UV charts, polygroups and material boundaries survive.
#pragma once

#include "CoreMinimal.h"
#include "Operations/MeshSoup.h"

namespace UE::Geometry
{
	/** Simplifies toward TargetTriangles; answers false when the soup was left as it was. */
	bool SimplifySoup(FMeshSoup& Soup, int32 TargetTriangles);
}
