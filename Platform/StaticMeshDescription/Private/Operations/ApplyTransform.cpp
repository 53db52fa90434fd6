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
	// A move alone turns no direction: normals and tangents stay as they are. Each element's values
	// are all turned in one pass over its kind (each value depends only on itself): one walk over a
	// large mesh's corners instead of three.
	const bool bTurns = !Transformer.IsMoveOnly();
	auto Raw = [](auto Ref) { return Ref.IsValid() ? Ref.GetRawArray().GetData() : nullptr; };
	{
		FVector3f* const Normals = bTurns ? Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal)) : nullptr;
		FVector3f* const Tangents = bTurns ? Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent)) : nullptr;
		float* const Signs = Transformer.bMirrors ? Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign)) : nullptr;
		if (Normals || Tangents || Signs)
		{
			ParallelForElements(MeshDescription.VertexInstances(), [&](FVertexInstanceID InstanceID) {
				const int32 Index = InstanceID.GetValue();
				if (Normals) { Normals[Index] = Transformer.Normal(Normals[Index]); }
				if (Tangents) { Tangents[Index] = Transformer.Tangent(Tangents[Index]); }
				if (Signs) { Signs[Index] = Transformer.BinormalSign(Signs[Index]); }
			});
		}
	}
	if (bTurns)
	{
		FVector3f* const Normals = Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal));
		FVector3f* const Tangents = Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent));
		FVector3f* const Binormals = Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal));
		if (Normals || Tangents || Binormals)
		{
			ParallelForElements(MeshDescription.Triangles(), [&](FTriangleID TriangleID) {
				const int32 Index = TriangleID.GetValue();
				if (Normals) { Normals[Index] = Transformer.Normal(Normals[Index]); }
				if (Tangents) { Tangents[Index] = Transformer.Tangent(Tangents[Index]); }
				if (Binormals) { Binormals[Index] = Transformer.Tangent(Binormals[Index]); }
			});
		}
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
