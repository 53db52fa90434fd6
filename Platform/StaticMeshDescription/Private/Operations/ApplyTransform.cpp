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
	// A move alone turns no direction: normals and tangents stay as they are. Each array of directions
	// is turned in a pass of its own, its used elements two at a time (see UnitDirections).
	const bool bTurns = !Transformer.IsMoveOnly();
	auto Raw = [](auto Ref) { return Ref.IsValid() ? Ref.GetRawArray().GetData() : nullptr; };
	auto TurnAll = [](const auto& Elements, FVector3f* Values, const FMatrix& By) {
		if (!Values) { return; }
		const TArrayView<const uint8> UsedView = Elements.GetUsedFlags();
		const uint8* Used = UsedView.GetData();
		ParallelForRanges(UsedView.Num(), UE::StaticMeshOperations::Private::ElementBatch, [&](int32 First, int32 End) {
			int32 Pending = INDEX_NONE;
			for (int32 Index = First; Index < End; ++Index)
			{
				if (!Used[Index]) { continue; }
				if (Pending == INDEX_NONE)
				{
					Pending = Index;
					continue;
				}
				FMeshTransformer::UnitDirections(By, Values[Pending], Values[Index], Values[Pending], Values[Index]);
				Pending = INDEX_NONE;
			}
			if (Pending != INDEX_NONE) { Values[Pending] = FMeshTransformer::Unit(FMeshTransformer::Direction(By, Values[Pending])); }
		});
	};
	if (bTurns)
	{
		TurnAll(MeshDescription.VertexInstances(), Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Normal)), Transformer.NormalMatrix);
		TurnAll(MeshDescription.VertexInstances(), Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<FVector3f>(MeshAttribute::VertexInstance::Tangent)), Transformer.Matrix);
		TurnAll(MeshDescription.Triangles(), Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal)), Transformer.NormalMatrix);
		TurnAll(MeshDescription.Triangles(), Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent)), Transformer.Matrix);
		TurnAll(MeshDescription.Triangles(), Raw(MeshDescription.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal)), Transformer.Matrix);
	}
	if (float* const Signs = Transformer.bMirrors ? Raw(MeshDescription.VertexInstanceAttributes().GetAttributesRef<float>(MeshAttribute::VertexInstance::BinormalSign)) : nullptr)
	{
		ParallelForElements(MeshDescription.VertexInstances(), [&](FVertexInstanceID InstanceID) { Signs[InstanceID.GetValue()] = Transformer.BinormalSign(Signs[InstanceID.GetValue()]); });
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
