// What a static mesh's build makes of its mesh description: per LOD the sections, the triangles
// (positions and indices, which complex traces use) and the counts.
#pragma once

#include "CoreMinimal.h"

struct ENGINE_API FStaticMeshSection
{
	int32 MaterialIndex = 0;
	/** First index (three per triangle) of the section in the LOD's index list. */
	uint32 FirstIndex = 0;
	uint32 NumTriangles = 0;
	uint32 MinVertexIndex = 0;
	uint32 MaxVertexIndex = 0;
	bool bEnableCollision = true;
	bool bCastShadow = true;
	bool bVisibleInRayTracing = true;
	bool bForceOpaque = false;
};

struct ENGINE_API FStaticMeshLODResources
{
	int32 GetNumTriangles() const;
	int32 GetNumVertices() const { return Positions.Num(); }
	int32 GetNumTexCoords() const { return NumTexCoords; }

	TArray<FStaticMeshSection> Sections;
	/** One render vertex per vertex instance. */
	TArray<FVector3f> Positions;
	/** The vertex instance's normal, one per render vertex. */
	TArray<FVector3f> Normals;
	TArray<uint32> Indices;
	/** Per UV channel of the description, the UV of each render vertex. */
	TArray<TArray<FVector2f>> TexCoords;
	int32 NumTexCoords = 0;
	float MaxDeviation = 0.0f;
};

struct ENGINE_API FStaticMeshRenderData
{
	TArray<FStaticMeshLODResources> LODResources;
	FBoxSphereBounds Bounds;
	float ScreenSize[8] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f};
	bool IsInitialized() const { return LODResources.Num() > 0; }
};
