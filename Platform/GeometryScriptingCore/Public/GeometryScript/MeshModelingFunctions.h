// UGeometryScriptLibrary_MeshModelingFunctions: offsets, extrusions and bevels of a dynamic mesh.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptSelectionTypes.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;

struct FGeometryScriptMeshOffsetOptions
{
	float OffsetDistance = 1.0f;
	bool bFixedBoundary = false;
	int32 SolveSteps = 5;
	float SmoothAlpha = 0.1f;
	bool bReprojectDuringSmoothing = false;
	float BoundaryAlpha = 0.2f;
};

enum class EGeometryScriptLinearExtrudeDirection : uint8
{
	FixedDirection,
	AverageFaceNormal
};

enum class EGeometryScriptPolyOperationArea : uint8
{
	EntireSelection,
	PerPolygroup,
	PerTriangle
};

struct FGeometryScriptMeshLinearExtrudeOptions
{
	float Distance = 1.0f;
	EGeometryScriptLinearExtrudeDirection DirectionMode = EGeometryScriptLinearExtrudeDirection::FixedDirection;
	FVector Direction = FVector(0, 0, 1);
	EGeometryScriptPolyOperationArea AreaMode = EGeometryScriptPolyOperationArea::EntireSelection;
	float UVScale = 1.0f;
	bool bSolidsToShells = true;
};

struct FGeometryScriptMeshBevelSelectionOptions
{
	bool bUseFilterBox = false;
	FBox FilterBox = FBox(ForceInit);
};

struct FGeometryScriptMeshBevelOptions
{
	float BevelDistance = 1.0f;
	bool bInferMaterialID = false;
	int32 SetMaterialID = 0;
	int32 Subdivisions = 0;
	float RoundWeight = 1.0f;
	bool bApplyFilterBox = false;
	FBox FilterBox = FBox(ForceInit);
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshModelingFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshModelingFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Moves the surface along its normals so each face lies OffsetDistance out (in for a negative distance). */
	static UDynamicMesh* ApplyMeshOffset(UDynamicMesh* TargetMesh, FGeometryScriptMeshOffsetOptions Options, UGeometryScriptDebug* Debug = nullptr);
	/** Moves the selected faces along the direction and joins them to the rest with side walls. */
	static UDynamicMesh* ApplyMeshLinearExtrudeFaces(UDynamicMesh* TargetMesh, FGeometryScriptMeshLinearExtrudeOptions Options,
		FGeometryScriptMeshSelection Selection, UGeometryScriptDebug* Debug = nullptr);
	/**
	 * Chamfers every border between polygroups: each group is inset by the distance, borders become
	 * strips and corners where three or more groups meet become caps; the surface stays closed.
	 */
	static UDynamicMesh* ApplyMeshPolygroupBevel(UDynamicMesh* TargetMesh, FGeometryScriptMeshBevelOptions Options, UGeometryScriptDebug* Debug = nullptr);
};
