#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "MeshTransformer.h"

void FStaticMeshOperations::ApplyTransform(FMeshDescription& MeshDescription, const FTransform& Transform, bool bApplyCorrectNormalTransform)
{
	ApplyTransform(MeshDescription, Transform.ToMatrixWithScale(), bApplyCorrectNormalTransform);
}

void FStaticMeshOperations::ApplyTransform(FMeshDescription& MeshDescription, const FMatrix& Transform, bool bApplyCorrectNormalTransform)
{
	// Normals always go through the inverse transpose: rotating them with the transform is wrong
	// under non-uniform scale, and nothing relies on the wrong answer.
	const FMeshTransformer Transformer(Transform);

	const TVertexAttributesRef<FVector3f> Positions = MeshDescription.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position);
	if (Positions.IsValid())
	{
		for (const FVertexID VertexID : MeshDescription.Vertices().GetElementIDs()) { Positions[VertexID] = Transformer.Position(Positions[VertexID]); }
	}
	const TVertexInstanceAttributesRef<FVector3f> Normals = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal);
	const TVertexInstanceAttributesRef<FVector3f> Tangents = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent);
	const TVertexInstanceAttributesRef<float> BinormalSigns = MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign);
	for (const FVertexInstanceID InstanceID : MeshDescription.VertexInstances().GetElementIDs())
	{
		if (Normals.IsValid()) { Normals[InstanceID] = Transformer.Normal(Normals[InstanceID]); }
		if (Tangents.IsValid()) { Tangents[InstanceID] = Transformer.Tangent(Tangents[InstanceID]); }
		if (BinormalSigns.IsValid()) { BinormalSigns[InstanceID] = Transformer.BinormalSign(BinormalSigns[InstanceID]); }
	}
	const TTriangleAttributesRef<FVector3f> TriangleNormals = MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal);
	const TTriangleAttributesRef<FVector3f> TriangleTangents = MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent);
	const TTriangleAttributesRef<FVector3f> TriangleBinormals = MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal);
	for (const FTriangleID TriangleID : MeshDescription.Triangles().GetElementIDs())
	{
		if (TriangleNormals.IsValid()) { TriangleNormals[TriangleID] = Transformer.Normal(TriangleNormals[TriangleID]); }
		if (TriangleTangents.IsValid()) { TriangleTangents[TriangleID] = Transformer.Tangent(TriangleTangents[TriangleID]); }
		if (TriangleBinormals.IsValid()) { TriangleBinormals[TriangleID] = Transformer.Tangent(TriangleBinormals[TriangleID]); }
	}
	if (Transformer.bMirrors)
	{
		// A mirror turns the winding inside out; reversing it keeps the faces pointing the way the normals do.
		MeshDescription.ReverseAllPolygonFacing();
	}
}

void FStaticMeshOperations::FlipPolygons(FMeshDescription& MeshDescription)
{
	MeshDescription.ReverseAllPolygonFacing();
	const TVertexInstanceAttributesRef<FVector3f> Normals = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal);
	const TVertexInstanceAttributesRef<FVector3f> Tangents = MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent);
	for (const FVertexInstanceID InstanceID : MeshDescription.VertexInstances().GetElementIDs())
	{
		if (Normals.IsValid()) { Normals[InstanceID] = -Normals[InstanceID]; }
		if (Tangents.IsValid()) { Tangents[InstanceID] = -Tangents[InstanceID]; }
	}
}
