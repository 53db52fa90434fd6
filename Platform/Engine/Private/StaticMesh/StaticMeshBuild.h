// The static mesh build of one LOD: its mesh description made into render vertices, triangles and sections.
#pragma once

#include "CoreMinimal.h"

struct FMeshDescription;
struct FStaticMeshLODResources;
class UStaticMesh;

namespace UE::Engine::Private
{
	/** Fills the LOD's resources, and the mesh's section info maps for sections they do not name yet. */
	void BuildLODResources(UStaticMesh& Mesh, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources);

	/** The built LOD complex collision uses: LODForCollision clamped to the built ones; null without render data. */
	const FStaticMeshLODResources* CollisionLODResources(const UStaticMesh& Mesh);

	/** The body setup's UV info from the collision LOD's colliding sections, when it keeps UVs for hits. */
	void FillCollisionUVInfo(UStaticMesh& Mesh);

	/** Every component that shows the mesh takes its new build: bounds, physics state and render state. */
	void RefreshComponentsShowing(UStaticMesh& Mesh);
}
