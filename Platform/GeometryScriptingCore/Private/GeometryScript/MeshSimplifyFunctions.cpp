#include "GeometryScript/MeshSimplifyFunctions.h"

#include "Operations/MeshSoup.h"
#include "Simplify/WedgeSimplifier.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshSimplifyFunctions)

UDynamicMesh* UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(UDynamicMesh* TargetMesh, int32 TriangleCount,
	FGeometryScriptSimplifyMeshOptions Options, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
		if (SimplifySoup(Soup, FMath::Max(TriangleCount, 1))) { Soup.BuildInto(Mesh); }
	}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}
