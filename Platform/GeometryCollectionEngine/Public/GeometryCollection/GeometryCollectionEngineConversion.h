// Filling a geometry collection asset from engine meshes.
#pragma once

#include "CoreMinimal.h"

class UGeometryCollection;
class UMaterialInterface;
class UStaticMesh;

class GEOMETRYCOLLECTIONENGINE_API FGeometryCollectionEngineConversion
{
public:
	/**
	 * Appends the mesh's first LOD, read from its mesh description with the build scale and then
	 * StaticMeshTransform applied, as one bone with one geometry. Materials are the mesh's slots in
	 * order (null for an empty slot); with bAddInternalMaterials each slot's internal material
	 * follows them. False when the mesh has no mesh description or no triangles.
	 */
	static bool AppendStaticMesh(const UStaticMesh* StaticMesh, const TArray<UMaterialInterface*>& Materials, const FTransform& StaticMeshTransform,
		UGeometryCollection* GeometryCollectionObject, bool bReindexMaterials = true, bool bAddInternalMaterials = true, bool bSplitComponents = false,
		bool bSetInternalFromMaterialIndex = false);
};
