// Copies between a mesh description (the engine's front faces have (C - A) x (B - A) pointing out)
// and a dynamic mesh (whose front faces have (B - A) x (C - A) pointing out): corners are swapped
// on the way, so a copy keeps facing the way it faced.
#pragma once

#include "CoreMinimal.h"
#include "DynamicMesh/DynamicMesh3.h"

struct FMeshDescription;

namespace UE::Geometry
{
	/**
	 * The description as a dynamic mesh: welded vertices, UV and normal elements shared where a
	 * vertex's instances agree, polygroups per polygon, and material ids from GroupToMaterial
	 * (polygon group id to id; the group id itself when missing).
	 */
	void ConvertMeshDescriptionToDynamicMesh(const FMeshDescription& Source, FDynamicMesh3& Out, const TArray<int32>& GroupToMaterial);
	/**
	 * The dynamic mesh into an empty description with static mesh attributes: one polygon group per
	 * material id from 0 to the largest (named by SlotNames where given), instances shared by
	 * corners with the same UVs and normal. Normals are computed where the mesh has none.
	 */
	void ConvertDynamicMeshToMeshDescription(const FDynamicMesh3& Source, FMeshDescription& Out, const TArray<FName>& SlotNames);
	/** One more than the largest material id of the mesh (1 without ids). */
	int32 CountMaterialSlots(const FDynamicMesh3& Mesh);
}
