// FTeskuStageGeometry: the geometric steps of a stage import: prim bounds and transforms in engine
// space, how well an imported mesh fits its prim, baking a transform into a mesh, the root's parts,
// splitting the importer's meshes into parts, merging or keeping them, and entity meshes. Nothing
// here fails: what the package does not tell becomes a warning or a neutral answer.
#pragma once

#include "CoreMinimal.h"
#include "TeskuStagePart.h"
#include "TeskuStagedMesh.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/stage.h"

class UStaticMesh;

class FTeskuStageGeometry
{
public:
	/**
	 * The prim's world bounds (default and render purposes, visible prims) in engine space; an
	 * invalid box when they are empty, or not finite (then with a warning when a list is given).
	 */
	static FBox WorldBounds(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Prim, TArray<FString>* Warnings = nullptr);

	/** The transform from the root's parent to the parent of the first mesh at or under the root; false without a mesh. */
	static bool RootToMeshParent(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, FTransform& OutTransform, TArray<FString>* Warnings = nullptr);

	/** How far the box placed by the transform is from the expected box, in cm: the distances of the two minimum and the two maximum corners. */
	static double BoundsError(const FBox& Box, const FTransform& Transform, const FBox& Expected);

	/** Moves every valid source model's geometry by the transform and commits it; nothing for the identity. */
	static void BakeTransform(UStaticMesh* Mesh, const FTransform& Transform);

	/** Whether the prim or a prim under it is a mesh. */
	static bool HasMeshDescendant(const pxr::UsdPrim& Prim);

	/** Makes the prim's kind "component" in the stage's session layer; the package is never written. */
	static void SetComponentKind(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Prim);

	/** The root's children that hold a mesh; for an assembly or group they are also made components. */
	static TArray<FTeskuStagePart> CollectParts(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, bool bAssemblyOrGroup,
		TArray<FString>* Warnings = nullptr);

	/** The prim's name, its parent's for a prim named "mesh" or "geometry", without a trailing "_VIS". */
	static FString PartName(const pxr::UsdPrim& Prim);

	/** A mesh with one slot gets the prim's bound material path as that slot's name, in its groups too. */
	static void BindPartMaterial(UStaticMesh* Mesh, const pxr::UsdPrim& Prim);

	/** One record per prim each mesh was made from, placed where it fits its prim best, with unique part names. */
	static TArray<FTeskuStagedMesh> SplitIntoParts(const pxr::UsdStageRefPtr& Stage, const pxr::UsdPrim& Root, const TArray<UStaticMesh*>& Meshes,
		TArray<FString>& Warnings);

	/** The records as kept parts: each mesh's rotation and scale baked in once, entries placed by translation. */
	static TArray<FTeskuStagedMesh> KeepParts(const TArray<FTeskuStagedMesh>& Records, const FString& PackageFileName);

	/** Every record's geometry in one mesh (the first with triangles), one slot per material; null when no part has a triangle. */
	static UStaticMesh* MergeParts(const TArray<FTeskuStagedMesh>& Records);

	/** The part the mesh was made from, by its prim paths, else by its name; null when none matches. */
	static const FTeskuStagePart* FindPartOfMesh(UStaticMesh* Mesh, const TArray<FTeskuStagePart>& Parts);

	/** One entry per mesh with its entity's name, path and placement, the mesh moved into entity space when it came in package space. */
	static TArray<FTeskuStagedMesh> AssignEntities(const TArray<UStaticMesh*>& Meshes, const TArray<FTeskuStagePart>& Parts, TArray<FString>& Warnings,
		const FString& PackageFileName);

	/** The box around a mesh's LOD 0 description; invalid without one. */
	static FBox DescriptionBounds(const UStaticMesh* Mesh);
	/**
	 * The box a build of the mesh's LOD 0 gives it, read from the description: the points its triangles
	 * use, at the LOD's build scale. Invalid without a triangle.
	 */
	static FBox FaceBounds(const UStaticMesh* Mesh);
	/** The number of triangles of a mesh's LOD 0 description; 0 without one. */
	static int32 DescriptionTriangles(const UStaticMesh* Mesh);
};
