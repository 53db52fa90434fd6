// Splitting a mesh into convex hulls for its simple collision.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ConvexElem.h"

class UBodySetup;

/**
 * Adds up to InHullCount convex elements of at most InMaxHullVerts points each to the body,
 * made from the triangles (three indices into InVertices each). Deterministic: the triangles are
 * split along the longest axis of the largest part until there are as many parts as hulls (or no
 * part can be split), and each part that spans a volume gives the hull of its points, thinned to
 * the limit. InHullPrecision is accepted for the engine's signature. True when a hull was added.
 */
PHYSICSUTILITIES_API bool DecomposeMeshToHulls(UBodySetup* InBodySetup, const TArray<FVector3f>& InVertices, const TArray<uint32>& InIndices,
	uint32 InHullCount, int32 InMaxHullVerts, uint32 InHullPrecision = 100000);

/** The hulls DecomposeMeshToHulls adds, as elements of the caller's own (none when it would add none). Any thread. */
PHYSICSUTILITIES_API TArray<FKConvexElem> DecomposeMeshToConvexElems(const TArray<FVector3f>& InVertices, const TArray<uint32>& InIndices,
	uint32 InHullCount, int32 InMaxHullVerts);
