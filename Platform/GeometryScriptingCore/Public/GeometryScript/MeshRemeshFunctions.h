// UGeometryScriptLibrary_RemeshingFunctions: isotropic remeshing to a triangle count or edge length.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDynamicMesh;
class FProgressCancel;
namespace UE::Geometry { class FDynamicMesh3; }

enum class EGeometryScriptUniformRemeshTargetType : uint8
{
	TriangleCount,
	TargetEdgeLength
};

struct FGeometryScriptUniformRemeshOptions
{
	EGeometryScriptUniformRemeshTargetType TargetType = EGeometryScriptUniformRemeshTargetType::TriangleCount;
	int32 TargetTriangleCount = 5000;
	float TargetEdgeLength = 1.0f;
};

enum class EGeometryScriptRemeshSmoothingType : uint8
{
	Uniform,
	Cotangent,
	MeanValue
};

enum class EGeometryScriptRemeshEdgeConstraintType : uint8
{
	Fixed,
	Refine,
	Free,
	Ignore
};

struct FGeometryScriptRemeshOptions
{
	bool bDiscardAttributes = false;
	bool bReprojectToInputMesh = true;
	EGeometryScriptRemeshSmoothingType SmoothingType = EGeometryScriptRemeshSmoothingType::MeanValue;
	float SmoothingRate = 0.25f;
	EGeometryScriptRemeshEdgeConstraintType MeshBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
	EGeometryScriptRemeshEdgeConstraintType GroupBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
	EGeometryScriptRemeshEdgeConstraintType MaterialBoundaryConstraint = EGeometryScriptRemeshEdgeConstraintType::Free;
	bool bAllowFlips = true;
	bool bAllowSplits = true;
	bool bAllowCollapses = true;
	bool bPreventNormalFlips = true;
	bool bPreventTinyTriangles = true;
	bool bUseFullRemeshPasses = true;
	int32 RemeshIterations = 20;
	bool bAutoCompact = true;
};

UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_RemeshingFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_RemeshingFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/**
	 * Evenly sized triangles near the target: long edges are split, then edges collapse toward the
	 * count and vertices relax along the surface. Material ids, polygroups and UVs are carried; UV
	 * seams, borders and material boundaries stay where they were.
	 */
	static UDynamicMesh* ApplyUniformRemesh(UDynamicMesh* TargetMesh, FGeometryScriptRemeshOptions RemeshOptions,
		FGeometryScriptUniformRemeshOptions UniformOptions, UGeometryScriptDebug* Debug = nullptr);
};

namespace UE::Geometry
{
	/** ApplyUniformRemesh's work on a mesh of the caller's own, on any thread; false when Progress
	 *  stopped it between two steps (the mesh is then half made). */
	GEOMETRYSCRIPTINGCORE_API bool UniformRemeshMesh(FDynamicMesh3& Mesh, const FGeometryScriptRemeshOptions& RemeshOptions,
		const FGeometryScriptUniformRemeshOptions& UniformOptions, FProgressCancel* Progress = nullptr);
}
