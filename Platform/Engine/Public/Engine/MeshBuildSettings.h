// How a static mesh LOD is built from its source (normals, tangents, lightmap UVs) and reduced.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

USTRUCT()
struct ENGINE_API FMeshBuildSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMeshBuildSettings)

	bool bRecomputeNormals = true;
	bool bRecomputeTangents = true;
	bool bUseMikkTSpace = true;
	bool bComputeWeightedNormals = false;
	bool bRemoveDegenerates = true;
	bool bUseHighPrecisionTangentBasis = false;
	bool bUseFullPrecisionUVs = false;
	bool bGenerateLightmapUVs = true;
	/** The UV channel lightmap UVs are made from, and the one they are written to. */
	int32 SrcLightmapIndex = 0;
	int32 DstLightmapIndex = 1;
	int32 MinLightmapResolution = 64;
	FVector BuildScale3D = FVector::OneVector;
	float DistanceFieldResolutionScale = 1.0f;
};

USTRUCT()
struct ENGINE_API FMeshReductionSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMeshReductionSettings)

	float PercentTriangles = 1.0f;
	float PercentVertices = 1.0f;
	float MaxDeviation = 0.0f;
	float PixelError = 8.0f;
	float WeldingThreshold = 0.0f;
	float HardAngleThreshold = 80.0f;
	int32 BaseLODModel = 0;
	bool bRecalculateNormals = false;
};
