/*
 * Moves the vertices of a mesh by a transform, together with the elements of its primary normal
 * overlay, in one EditMesh call. Triangles keep their ids and vertices; only a mirroring transform
 * may have their orientation reversed, and only when the caller asks for it.
 */
#include "GeometryScript/MeshTransformFunctions.h"

#include "Operations/PrimitiveBuilder.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshTransformFunctions)

UDynamicMesh* UGeometryScriptLibrary_MeshTransformFunctions::TransformMesh(UDynamicMesh* TargetMesh, FTransform Transform, bool bFixOrientationForNegativeScale, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		for (const int32 Vid : Mesh.VertexIndices()) { Mesh.SetVertex(Vid, Transform.TransformPosition(Mesh.GetVertex(Vid))); }
		// A mesh without attributes has no normals to turn, so only its positions change.
		if (FDynamicMeshNormalOverlay* Normals = Mesh.HasAttributes() ? Mesh.Attributes()->PrimaryNormals() : nullptr)
		{
			for (const int32 Element : Normals->ElementIndices())
			{
				// Normals are directions, so they must not pick up the translation that
				// TransformPosition applies.
				Normals->SetElement(Element, FVector3f(TransformNormal(Transform, FVector3d(Normals->GetElement(Element)))));
			}
		}
		// A mirror turns every face inside out; turning them over again keeps them facing out.
		if (bFixOrientationForNegativeScale && Transform.GetDeterminant() < 0.0) { Mesh.ReverseOrientation(false); }
	}, EDynamicMeshChangeType::DeformationEdit, EDynamicMeshAttributeChangeFlags::VertexPositions);
	return TargetMesh;
}
