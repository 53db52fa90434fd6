// UGeometryScriptLibrary_MeshSimplifyFunctions: fewer triangles, keeping UV seams, borders and
// material boundaries.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class FProgressCancel;
namespace UE::Geometry { class FDynamicMesh3; }

enum class EGeometryScriptRemoveMeshSimplificationType : uint8
{
	StandardQEM,
	VolumePreserving,
	AttributeAware
};

struct FGeometryScriptSimplifyMeshOptions
{
	EGeometryScriptRemoveMeshSimplificationType Method = EGeometryScriptRemoveMeshSimplificationType::AttributeAware;
	bool bAllowSeamCollapse = true;
	bool bAllowSeamSmoothing = true;
	bool bAllowSeamSplits = true;
	bool bPreserveVertexPositions = true;
	bool bRetainQuadricMemory = false;
	bool bAutoCompact = true;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshSimplifyFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshSimplifyFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Collapses edges until about TriangleCount remain (fewer is never forced through a seam or border). */
	static UDynamicMesh* ApplySimplifyToTriangleCount(UDynamicMesh* TargetMesh, int32 TriangleCount, FGeometryScriptSimplifyMeshOptions Options,
		UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** ApplySimplifyToTriangleCount's work on a mesh of the caller's own, on any thread; false when
	 *  Progress stopped it between two steps (the mesh is then as it was or half made). */
	GEOMETRYSCRIPTINGCORE_API bool SimplifyMeshToTriangleCount(FDynamicMesh3& Mesh, int32 TriangleCount, const FGeometryScriptSimplifyMeshOptions& Options,
		FProgressCancel* Progress = nullptr);
}
