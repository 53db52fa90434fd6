/*
 * Counts a static mesh's triangles at LOD 0, from its mesh description when that is valid,
 * otherwise from its render data; without either the count is 0.
 */
#include "Import/TeskuTriangleCount.h"

#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "StaticMeshResources.h"

int32 CountTriangles(const UStaticMesh* Mesh)
{
	if (!Mesh) { return 0; }
	if (Mesh->IsMeshDescriptionValid(0))
	{
		if (const FMeshDescription* Description = Mesh->GetMeshDescription(0)) { return Description->Triangles().Num(); }
	}
	const FStaticMeshRenderData* RenderData = Mesh->GetRenderData();
	if (RenderData && RenderData->LODResources.Num() > 0) { return RenderData->LODResources[0].GetNumTriangles(); }
	return 0;
}
