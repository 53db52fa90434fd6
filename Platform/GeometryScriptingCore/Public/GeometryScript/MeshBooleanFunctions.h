// UGeometryScriptLibrary_MeshBooleanFunctions: booleans of two meshes, and mirroring across a plane.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class FProgressCancel;
namespace UE::Geometry { class FDynamicMesh3; }

enum class EGeometryScriptBooleanOperation : uint8
{
	Union,
	Intersection,
	Subtract
};

enum class EGeometryScriptBooleanOutputSpace : uint8
{
	TargetTransformSpace,
	ToolTransformSpace,
	SharedTransformSpace
};

struct FGeometryScriptMeshBooleanOptions
{
	bool bFillHoles = true;
	bool bSimplifyOutput = true;
	float SimplifyPlanarTolerance = 0.01f;
	bool bAllowEmptyResult = false;
	EGeometryScriptBooleanOutputSpace OutputTransformSpace = EGeometryScriptBooleanOutputSpace::TargetTransformSpace;
};

struct FGeometryScriptMeshMirrorOptions
{
	bool bApplyPlaneCut = true;
	bool bFlipCutSide = false;
	bool bWeldAlongPlane = true;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshBooleanFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshBooleanFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/**
	 * The target combined with the tool (both placed by their transforms; the result in the
	 * target's space). Both should be closed; faces keep their material ids and polygroups. Faces
	 * of the two in one plane, or edges meeting exactly, fail with the mesh unchanged; so does an
	 * empty result unless allowed.
	 */
	static UDynamicMesh* ApplyMeshBoolean(UDynamicMesh* TargetMesh, FTransform TargetTransform, UDynamicMesh* ToolMesh, FTransform ToolTransform,
		EGeometryScriptBooleanOperation Operation, FGeometryScriptMeshBooleanOptions Options, UGeometryScriptDebug* Debug = nullptr);
	/**
	 * Adds the mirror image across the plane through the frame's origin with its Z axis as normal.
	 * With the plane cut, the part behind the plane (in front with bFlipCutSide) is removed first
	 * and the image replaces it; welding joins the halves where they meet, so a closed mesh stays closed.
	 */
	static UDynamicMesh* ApplyMeshMirror(UDynamicMesh* TargetMesh, FTransform MirrorFrame, FGeometryScriptMeshMirrorOptions Options, UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** ApplyMeshBoolean's work on meshes of the caller's own, on any thread: the target is replaced
	 *  by the result, or left as it was with the failure's text in OutError. False when Progress
	 *  stopped it between two steps (the target is then as it was). */
	GEOMETRYSCRIPTINGCORE_API bool MeshBoolean(FDynamicMesh3& Target, const FTransform& TargetTransform, const FDynamicMesh3& Tool, const FTransform& ToolTransform,
		EGeometryScriptBooleanOperation Operation, const FGeometryScriptMeshBooleanOptions& Options, FString& OutError, FProgressCancel* Progress = nullptr);
}
