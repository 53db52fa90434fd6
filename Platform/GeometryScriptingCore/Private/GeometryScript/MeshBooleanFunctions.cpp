/*
 * Cuts, joins or intersects two dynamic meshes and leaves the result in the target. The tool is
 * brought into the target's space as a triangle soup, both soups go through the boolean, and the
 * result is built back into the target. The library function wraps this for script use and turns a
 * filled error text into a debug message.
 */
#include "GeometryScript/MeshBooleanFunctions.h"

#include "Boolean/MeshBooleanArrangement.h"
#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"
#include "Util/ProgressCancel.h"

using namespace UE::Geometry;

bool UE::Geometry::MeshBoolean(FDynamicMesh3& Target, const FTransform& TargetTransform, const FDynamicMesh3& ToolMesh, const FTransform& ToolTransform,
	EGeometryScriptBooleanOperation Operation, const FGeometryScriptMeshBooleanOptions& Options, FString& OutError, FProgressCancel* Progress)
{
	// False means only that the work was stopped. A boolean that failed returns true with the
	// reason in OutError, so callers must look at both. The target is written in the last step
	// alone, so a stop or failure before it leaves the mesh as it was.
	if (FProgressCancel::StopBefore(Progress, 0.0f, TEXT("Placing the tool"))) { return false; }
	FMeshSoup Tool = FMeshSoup::FromMesh(ToolMesh);
	// The tool into the target's own space: through its transform to the world, then back.
	for (FVector3d& P : Tool.Positions) { P = TargetTransform.InverseTransformPosition(ToolTransform.TransformPosition(P)); }
	// If just one of the transforms mirrors, the tool's faces end up inside out and are turned
	// back. Two mirrors cancel: -1 * -1 is positive, and nothing is flipped.
	if (ToolTransform.GetDeterminant() * TargetTransform.GetDeterminant() < 0.0) { for (FSoupTriangle& T : Tool.Triangles) { FMeshSoup::Flip(T); } }
	const EMeshBooleanKind Kind = Operation == EGeometryScriptBooleanOperation::Union ? EMeshBooleanKind::Union
		: (Operation == EGeometryScriptBooleanOperation::Intersection ? EMeshBooleanKind::Intersection : EMeshBooleanKind::Difference);
	if (FProgressCancel::StopBefore(Progress, 0.1f, TEXT("Cutting the meshes"))) { return false; }
	FMeshSoup Result;
	if (!ComputeMeshBoolean(FMeshSoup::FromMesh(Target), Tool, Kind, Result, OutError)) { return true; }
	if (Result.Triangles.Num() == 0 && !Options.bAllowEmptyResult)
	{
		OutError = TEXT("The boolean left nothing; the mesh was kept.");
		return true;
	}
	if (FProgressCancel::StopBefore(Progress, 0.9f, TEXT("Building the mesh"))) { return false; }
	Result.BuildInto(Target);
	return true;
}

UDynamicMesh* UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(UDynamicMesh* TargetMesh, FTransform TargetTransform, UDynamicMesh* ToolMesh,
	FTransform ToolTransform, EGeometryScriptBooleanOperation Operation, FGeometryScriptMeshBooleanOptions Options, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh || !ToolMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target or the tool mesh is null.")));
		return TargetMesh;
	}
	FString Error;
	ToolMesh->ProcessMesh([&](const FDynamicMesh3& Tool)
	{
		TargetMesh->EditMesh([&](FDynamicMesh3& Mesh) { MeshBoolean(Mesh, TargetTransform, Tool, ToolTransform, Operation, Options, Error); },
			EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	});
	if (!Error.IsEmpty()) { AppendError(Debug, EGeometryScriptErrorType::OperationFailed, FText::FromString(Error)); }
	return TargetMesh;
}
