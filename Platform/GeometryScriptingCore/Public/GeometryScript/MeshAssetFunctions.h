// UGeometryScriptLibrary_StaticMeshFunctions: copies between Static Mesh assets and dynamic meshes,
// sections becoming material ids and back; faces keep pointing the way they pointed.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class UMaterialInterface;
class UStaticMesh;

enum class EGeometryScriptLODType : uint8
{
	MaxAvailable,
	HiResSourceModel,
	SourceModel,
	RenderData
};

struct FGeometryScriptCopyMeshFromAssetOptions
{
	bool bApplyBuildSettings = true;
	bool bRequestTangents = true;
	bool bIgnoreRemoveDegenerates = true;
	bool bUseBuildScale = true;
};

struct FGeometryScriptMeshReadLOD
{
	EGeometryScriptLODType LODType = EGeometryScriptLODType::MaxAvailable;
	int32 LODIndex = 0;
};

struct FGeometryScriptCopyMeshToAssetOptions
{
	bool bEnableRecomputeNormals = false;
	bool bEnableRecomputeTangents = false;
	bool bEnableRemoveDegenerates = false;
	bool bReplaceMaterials = false;
	TArray<UMaterialInterface*> NewMaterials;
	TArray<FName> NewMaterialSlotNames;
	bool bEmitTransaction = true;
	bool bDeferMeshPostEditChange = false;
};

struct FGeometryScriptMeshWriteLOD
{
	bool bWriteHiResSource = false;
	int32 LODIndex = 0;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_StaticMeshFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_StaticMeshFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Replaces the dynamic mesh with the asset's LOD; with bUseSectionMaterials sections become material ids. */
	static UDynamicMesh* CopyMeshFromStaticMeshV2(UStaticMesh* FromStaticMeshAsset, UDynamicMesh* ToDynamicMesh,
		FGeometryScriptCopyMeshFromAssetOptions AssetOptions, FGeometryScriptMeshReadLOD RequestedLOD, EGeometryScriptOutcomePins& Outcome,
		bool bUseSectionMaterials = true, UGeometryScriptDebug* Debug = nullptr);
	/** Writes the dynamic mesh into the asset's LOD (one section per material id) and builds it. */
	static UDynamicMesh* CopyMeshToStaticMesh(UDynamicMesh* FromDynamicMesh, UStaticMesh* ToStaticMeshAsset,
		FGeometryScriptCopyMeshToAssetOptions Options, FGeometryScriptMeshWriteLOD TargetLOD, EGeometryScriptOutcomePins& Outcome,
		bool bUseSectionMaterials = true, UGeometryScriptDebug* Debug = nullptr);
};
