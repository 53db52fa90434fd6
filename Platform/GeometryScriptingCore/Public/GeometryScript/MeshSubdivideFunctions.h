// UGeometryScriptLibrary_MeshSubdivideFunctions: uniform tessellation.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class FProgressCancel;
namespace UE::Geometry { class FDynamicMesh3; }

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshSubdivideFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshSubdivideFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Every triangle becomes (Level + 1)^2, edges split evenly; UVs, groups and material ids follow. */
	static UDynamicMesh* ApplyUniformTessellation(UDynamicMesh* TargetMesh, int32 TessellationLevel = 3, UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** ApplyUniformTessellation's work on a mesh of the caller's own, on any thread; false when
	 *  Progress stopped it between two steps (the mesh is then as it was or half made). */
	GEOMETRYSCRIPTINGCORE_API bool UniformTessellateMesh(FDynamicMesh3& Mesh, int32 TessellationLevel, FProgressCancel* Progress = nullptr);
}
