// The static mesh build: its mesh descriptions made into render vertices, triangles and sections.
#pragma once

#include <atomic>

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Engine/MeshBuildSettings.h"
#include "Engine/MeshSectionInfo.h"

struct FMeshDescription;
struct FStaticMeshLODResources;
struct FStaticMeshRenderData;
class UStaticMesh;

namespace UE::Engine::Private
{
	/** What a build reads of its mesh besides the descriptions, copied so that a worker may read it while the mesh changes. */
	struct FStaticMeshBuildInputs
	{
		/** Per LOD. */
		TArray<FMeshBuildSettings> BuildSettings;
		TArray<float> ScreenSizes;
		/** Each material slot's imported name, in slot order. */
		TArray<FName> ImportedSlotNames;
		FMeshSectionInfoMap SectionInfoMap;

		/** The mesh's, for its first NumLods LODs, as they are now (a build running on a worker is not waited for). */
		static FStaticMeshBuildInputs From(const UStaticMesh& Mesh, int32 NumLods);
	};

	/** What a build made: the render data (null when no LOD was built) and, per LOD, each section's slot from its polygon group. */
	struct FStaticMeshBuildResult
	{
		TUniquePtr<FStaticMeshRenderData> RenderData;
		TArray<TArray<int32>> GroupMaterialIndices;
		/** Stopped before its end: the render data hold room to fill again, never a mesh to show. */
		bool bStopped = false;
	};

	/** Moves the old resources' arrays into the empty new ones, emptied with their room kept, for the build to fill. */
	void TakeStorage(FStaticMeshLODResources& Into, FStaticMeshLODResources& From);

	/**
	 * Builds one LOD per description, from the first, into Out; Replaced lends its arrays' room. It
	 * touches no object, so a worker may run it. Once Stop is set, each LOD left only has its
	 * triangles grouped, so that every section still gets its slot.
	 */
	void BuildRenderData(const FStaticMeshBuildInputs& Inputs, TArrayView<const FMeshDescription* const> Descriptions,
		TArray<FStaticMeshLODResources>&& Replaced, FStaticMeshBuildResult& Out, const std::atomic<bool>* Stop = nullptr);

	/** Gives the sections a map does not name yet their polygon group's slot, as a build does for both of its mesh's maps. */
	void AddMissingSections(FMeshSectionInfoMap& Infos, const TArray<TArray<int32>>& GroupMaterialIndices);

	/**
	 * The LOD's resources as the build makes them, leaving the mesh as it is; with each section's polygon
	 * group slot when asked. False when Stop was set: the slots are there, the resources are unfinished.
	 */
	bool ReadLODResources(const FStaticMeshBuildInputs& Inputs, int32 LodIndex, const FMeshDescription& Description,
		FStaticMeshLODResources& OutResources, TArray<int32>* OutGroupMaterialIndices = nullptr, const std::atomic<bool>* Stop = nullptr);

	/** The slot a polygon group's triangles take: the one imported under the group's slot name (null: the description names none), else the group's place among the slots. */
	int32 PolygonGroupMaterialIndex(const FStaticMeshBuildInputs& Inputs, const FName* SlotName, int32 GroupOrdinal);

	/** The built LOD complex collision uses: LODForCollision clamped to the built ones; null without render data. */
	const FStaticMeshLODResources* CollisionLODResources(const UStaticMesh& Mesh);

	/** The body setup's UV info from the collision LOD's colliding sections, when it keeps UVs for hits. */
	void FillCollisionUVInfo(UStaticMesh& Mesh);

	/** Every component that shows the mesh takes its new build: bounds, physics state and render state. */
	void RefreshComponentsShowing(UStaticMesh& Mesh);
}
