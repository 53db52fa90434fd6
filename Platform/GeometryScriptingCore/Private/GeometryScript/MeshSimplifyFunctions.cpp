/*
 * Reduces a mesh towards a triangle count by copying it into a triangle soup, collapsing edges
 * there and rebuilding the mesh from the result. The mesh is written only by the final rebuild, so
 * a cancel at either check returns false and leaves it as it was.
 */
#include "GeometryScript/MeshSimplifyFunctions.h"

#include "Operations/MeshSoup.h"
#include "Simplify/WedgeSimplifier.h"
#include "UDynamicMesh.h"
#include "Util/ProgressCancel.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshSimplifyFunctions)

bool UE::Geometry::SimplifyMeshToTriangleCount(FDynamicMesh3& Mesh, int32 TriangleCount, const FGeometryScriptSimplifyMeshOptions& Options, FProgressCancel* Progress)
{
	if (FProgressCancel::StopBefore(Progress, 0.0f, TEXT("Collapsing the edges"))) { return false; }
	FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
	// Zero or a negative count asks for one triangle.
	const bool bSimplified = SimplifySoup(Soup, FMath::Max(TriangleCount, 1));
	if (FProgressCancel::StopBefore(Progress, 0.8f, TEXT("Building the mesh"))) { return false; }
	// If the simplifier reports false, the mesh is left alone and the call still returns true.
	if (bSimplified) { Soup.BuildInto(Mesh); }
	return true;
}

UDynamicMesh* UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(UDynamicMesh* TargetMesh, int32 TriangleCount,
	FGeometryScriptSimplifyMeshOptions Options, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh) { SimplifyMeshToTriangleCount(Mesh, TriangleCount, Options); }, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}
