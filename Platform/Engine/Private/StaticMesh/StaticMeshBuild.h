// The static mesh build of one LOD: its mesh description made into render vertices, triangles and sections.
#pragma once

#include "CoreMinimal.h"

struct FMeshDescription;
struct FStaticMeshLODResources;
class UStaticMesh;

namespace UE::Engine::Private
{
	/** Moves the old resources' arrays into the empty new ones, emptied with their room kept, for the build to fill. */
	void TakeStorage(FStaticMeshLODResources& Into, FStaticMeshLODResources& From);

	/** Fills the LOD's resources, and the mesh's section info maps for sections they do not name yet. */
	void BuildLODResources(UStaticMesh& Mesh, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources);

	/** The LOD's resources as the build makes them, leaving the mesh as it is; with each section's polygon group slot when asked. */
	void ReadLODResources(const UStaticMesh& Mesh, int32 LodIndex, const FMeshDescription& Description, FStaticMeshLODResources& OutResources,
		TArray<int32>* OutGroupMaterialIndices = nullptr);

	/** The slot a polygon group's triangles take: the one imported under the group's slot name (null: the description names none), else the group's place among the slots. */
	int32 PolygonGroupMaterialIndex(const UStaticMesh& Mesh, const FName* SlotName, int32 GroupOrdinal);

	/** The built LOD complex collision uses: LODForCollision clamped to the built ones; null without render data. */
	const FStaticMeshLODResources* CollisionLODResources(const UStaticMesh& Mesh);

	/** The body setup's UV info from the collision LOD's colliding sections, when it keeps UVs for hits. */
	void FillCollisionUVInfo(UStaticMesh& Mesh);

	/** Every component that shows the mesh takes its new build: bounds, physics state and render state. */
	void RefreshComponentsShowing(UStaticMesh& Mesh);
}
