// UGeometryScriptLibrary_MeshDeformFunctions: smoothing of a mesh's vertex positions.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptSelectionTypes.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;

struct FGeometryScriptIterativeMeshSmoothingOptions
{
	int32 NumIterations = 10;
	float Alpha = 0.2f;
	EGeometryScriptEmptySelectionBehavior EmptyBehavior = EGeometryScriptEmptySelectionBehavior::FullMeshSelection;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshDeformFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshDeformFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Each iteration moves the selected vertices Alpha of the way to the mean of their neighbours. */
	static UDynamicMesh* ApplyIterativeSmoothingToMesh(UDynamicMesh* TargetMesh, FGeometryScriptMeshSelection Selection,
		FGeometryScriptIterativeMeshSmoothingOptions Options, UGeometryScriptDebug* Debug = nullptr);
};
