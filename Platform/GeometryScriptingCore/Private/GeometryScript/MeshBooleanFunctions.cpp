#include "GeometryScript/MeshBooleanFunctions.h"

#include "Boolean/MeshBooleanArrangement.h"
#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

UDynamicMesh* UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(UDynamicMesh* TargetMesh, FTransform TargetTransform, UDynamicMesh* ToolMesh,
	FTransform ToolTransform, EGeometryScriptBooleanOperation Operation, FGeometryScriptMeshBooleanOptions Options, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh || !ToolMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target or the tool mesh is null.")));
		return TargetMesh;
	}
	FMeshSoup Tool;
	ToolMesh->ProcessMesh([&Tool](const FDynamicMesh3& Mesh) { Tool = FMeshSoup::FromMesh(Mesh); });
	// The tool into the target's own space: through its transform to the world, then back.
	for (FVector3d& P : Tool.Positions) { P = TargetTransform.InverseTransformPosition(ToolTransform.TransformPosition(P)); }
	if (ToolTransform.GetDeterminant() * TargetTransform.GetDeterminant() < 0.0) { for (FSoupTriangle& T : Tool.Triangles) { FMeshSoup::Flip(T); } }
	const EMeshBooleanKind Kind = Operation == EGeometryScriptBooleanOperation::Union ? EMeshBooleanKind::Union
		: (Operation == EGeometryScriptBooleanOperation::Intersection ? EMeshBooleanKind::Intersection : EMeshBooleanKind::Difference);
	FString Error;
	bool bEmpty = false;
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		const FMeshSoup Target = FMeshSoup::FromMesh(Mesh);
		FMeshSoup Result;
		if (!ComputeMeshBoolean(Target, Tool, Kind, Result, Error)) { return; }
		if (Result.Triangles.Num() == 0 && !Options.bAllowEmptyResult) { bEmpty = true; return; }
		Result.BuildInto(Mesh);
	}, EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	if (!Error.IsEmpty()) { AppendError(Debug, EGeometryScriptErrorType::OperationFailed, FText::FromString(Error)); }
	else if (bEmpty) { AppendError(Debug, EGeometryScriptErrorType::OperationFailed, FText::FromString(TEXT("The boolean left nothing; the mesh was kept."))); }
	return TargetMesh;
}
