// UGeometryScriptLibrary_MeshBooleanFunctions: mirroring across a plane.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;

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
	 * Adds the mirror image across the plane through the frame's origin with its Z axis as normal.
	 * With the plane cut, the part behind the plane (in front with bFlipCutSide) is removed first
	 * and the image replaces it; welding joins the halves where they meet, so a closed mesh stays closed.
	 */
	static UDynamicMesh* ApplyMeshMirror(UDynamicMesh* TargetMesh, FTransform MirrorFrame, FGeometryScriptMeshMirrorOptions Options, UGeometryScriptDebug* Debug = nullptr);
};
