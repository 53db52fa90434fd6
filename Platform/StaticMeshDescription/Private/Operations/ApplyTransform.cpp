#include "StaticMeshOperations.h"

#include "MeshAttributes.h"
#include "MeshTransformer.h"
#include "ParallelForElements.h"

using UE::StaticMeshOperations::Private::ParallelForElements;

void FStaticMeshOperations::ApplyTransform(FMeshDescription& MeshDescription, const FTransform& Transform, bool bApplyCorrectNormalTransform)
{
	ApplyTransform(MeshDescription, Transform.ToMatrixWithScale(), bApplyCorrectNormalTransform);
}

void FStaticMeshOperations::ApplyTransform(FMeshDescription& MeshDescription, const FMatrix& Transform, bool bApplyCorrectNormalTransform)
{
	// Normals always go through the inverse transpose: rotating them with the transform is wrong
	// under non-uniform scale, and nothing relies on the wrong answer.
	const FMeshTransformer Transformer(Transform);

	// The value arrays are walked directly, each element on its own: a large mesh has millions of corners.
	const TVertexAttributesRef<FVector3f> Positions = MeshDescription.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position);
	if (Positions.IsValid())
	{
		FVector3f* Values = Positions.GetRawArray().GetData();
		ParallelForElements(MeshDescription.Vertices(), [&](FVertexID VertexID) { Values[VertexID.GetValue()] = Transformer.Position(Values[VertexID.GetValue()]); });
	}
	// A move alone turns no direction: normals and tangents stay as they are.
	const bool bTurns = !Transformer.IsMoveOnly();
	auto TransformAll = [&Transformer, bTurns](auto& Container, auto Ref, bool bNormal) {
		if (!Ref.IsValid() || !bTurns) { return; }
		FVector3f* Values = Ref.GetRawArray().GetData();
		ParallelForElements(Container, [&](auto ElementID) {
			FVector3f& Value = Values[ElementID.GetValue()];
			Value = bNormal ? Transformer.Normal(Value) : Transformer.Tangent(Value);
		});
	};
	TransformAll(MeshDescription.VertexInstances(), MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal), true);
	TransformAll(MeshDescription.VertexInstances(), MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent), false);
	const TVertexInstanceAttributesRef<float> BinormalSigns = MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign);
	if (BinormalSigns.IsValid() && Transformer.bMirrors)
	{
		float* Values = BinormalSigns.GetRawArray().GetData();
		ParallelForElements(MeshDescription.VertexInstances(), [&](FVertexInstanceID InstanceID) { Values[InstanceID.GetValue()] = Transformer.BinormalSign(Values[InstanceID.GetValue()]); });
	}
	TransformAll(MeshDescription.Triangles(), MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal), true);
	TransformAll(MeshDescription.Triangles(), MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent), false);
	TransformAll(MeshDescription.Triangles(), MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal), false);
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
