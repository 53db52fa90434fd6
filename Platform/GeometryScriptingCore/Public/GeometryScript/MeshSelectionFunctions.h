// UGeometryScriptLibrary_MeshSelectionFunctions: selections of a dynamic mesh.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptSelectionTypes.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshSelectionFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshSelectionFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/**
	 * Triangles whose face normal lies within MaxAngleDeg of Normal; as vertices, the corners of
	 * those triangles; as polygroups, the groups holding one. bInvert selects the rest.
	 */
	static UDynamicMesh* SelectMeshElementsByNormalAngle(UDynamicMesh* TargetMesh, FGeometryScriptMeshSelection& Selection,
		FVector Normal = FVector(0, 0, 1), double MaxAngleDeg = 1.0, EGeometryScriptMeshSelectionType SelectionType = EGeometryScriptMeshSelectionType::Triangles,
		bool bInvert = false, int32 MinNumTrianglePoints = 3, UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** The triangles a selection stands for (vertex selections: triangles whose corners are all selected). */
	GEOMETRYSCRIPTINGCORE_API TArray<int32> SelectedTriangles(const class FDynamicMesh3& Mesh, const FGeometryScriptMeshSelection& Selection);
}
