// UGeometryScriptLibrary_MeshUVFunctions: UV layers of a dynamic mesh: how many there are, automatic
// charts (XAtlas, PatchBuilder), box projection and repacking the islands a layer has.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptSelectionTypes.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
namespace UE::Geometry { class FDynamicMesh3; }

struct FGeometryScriptXAtlasOptions
{
	int32 MaxIterations = 1;
};

struct FGeometryScriptRepackUVsOptions
{
	/** The texture the layout is made for: islands keep a few of its texels apart. */
	int32 TargetImageWidth = 512;
	bool bOptimizeIslandRotation = true;
};

struct FGeometryScriptPatchBuilderOptions
{
	int32 InitialPatchCount = 100;
	float MinPatchSize = 2.0f;
	float PatchCurvatureAlignmentWeight = 1.0f;
	float PatchMergingMetricThresh = 1.5f;
	float PatchMergingAngleThresh = 45.0f;
	bool bRespectInputGroups = false;
	bool bAutoPack = true;
	FGeometryScriptRepackUVsOptions PackingOptions;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshUVFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshUVFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Makes the mesh carry NumUVSets layers (1 to 8; attributes turned on when off); new layers are empty. */
	static UDynamicMesh* SetNumUVSets(UDynamicMesh* TargetMesh, int32 NumUVSets, UGeometryScriptDebug* Debug = nullptr);

	/** New charts in the layer, each laid flat without folds or overlap, packed into 0..1. */
	static UDynamicMesh* AutoGenerateXAtlasMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptXAtlasOptions Options,
		UGeometryScriptDebug* Debug = nullptr);

	/** As the XAtlas charts but fewer, larger patches; packed into 0..1 when bAutoPack. */
	static UDynamicMesh* AutoGeneratePatchBuilderMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptPatchBuilderOptions Options,
		UGeometryScriptDebug* Debug = nullptr);

	/**
	 * UVs projected onto the sides of the box (its transform's scale is the box's half size), each
	 * triangle onto the side its normal faces most; islands of fewer than MinIslandTriCount triangles
	 * join a neighbour. Not packed: the result is in box units. An empty selection means every triangle.
	 */
	static UDynamicMesh* SetMeshUVsFromBoxProjection(UDynamicMesh* TargetMesh, int32 UVSetIndex, FTransform BoxTransform,
		FGeometryScriptMeshSelection Selection, int32 MinIslandTriCount = 2, UGeometryScriptDebug* Debug = nullptr);

	/** Packs the layer's islands into 0..1: each keeps its shape up to a turn, all at one common scale. */
	static UDynamicMesh* RepackMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptRepackUVsOptions RepackOptions,
		UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	// The same layouts on a mesh of the caller's own, on any thread: empty when done, else the text
	// of the error the functions above report (the mesh is then as it was).

	GEOMETRYSCRIPTINGCORE_API FString SetNumUVSetsOf(FDynamicMesh3& Mesh, int32 NumUVSets);
	GEOMETRYSCRIPTINGCORE_API FString AutoGenerateXAtlasUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptXAtlasOptions& Options);
	GEOMETRYSCRIPTINGCORE_API FString AutoGeneratePatchBuilderUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptPatchBuilderOptions& Options);
	GEOMETRYSCRIPTINGCORE_API FString SetUVsFromBoxProjection(FDynamicMesh3& Mesh, int32 UVSetIndex, const FTransform& BoxTransform,
		const FGeometryScriptMeshSelection& Selection, int32 MinIslandTriCount = 2);
	GEOMETRYSCRIPTINGCORE_API FString RepackUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptRepackUVsOptions& Options);
}
