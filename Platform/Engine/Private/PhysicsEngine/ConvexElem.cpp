#include "PhysicsEngine/ConvexElem.h"

void FKConvexElem::UpdateElemBox()
{
	IndexData = UE::PhysicsEngine::ComputeConvexHull(VertexData);
	ElemBox = FBox(VertexData);
}

float FKConvexElem::GetScaledVolume(const FVector& Scale3D) const
{
	const TArray<int32> Indices = IndexData.IsEmpty() ? UE::PhysicsEngine::ComputeConvexHull(VertexData) : IndexData;
	double Volume = 0.0;
	for (int32 Index = 0; Index + 2 < Indices.Num(); Index += 3)
	{
		if (!VertexData.IsValidIndex(Indices[Index]) || !VertexData.IsValidIndex(Indices[Index + 1]) || !VertexData.IsValidIndex(Indices[Index + 2])) { continue; }
		// Stored as (A, C, B): the right-handed order is A, B, C.
		const FVector A = VertexData[Indices[Index]] * Scale3D;
		const FVector C = VertexData[Indices[Index + 1]] * Scale3D;
		const FVector B = VertexData[Indices[Index + 2]] * Scale3D;
		Volume += (A | (B ^ C)) / 6.0;
	}
	// A mirroring scale turns the signed volume over; the shape's volume is its size.
	return (float)FMath::Abs(Volume);
}

FBox FKConvexElem::CalcAABB(const FTransform& BoneTM, const FVector& Scale3D) const
{
	const FTransform LocalToWorld = Transform * FTransform(BoneTM.GetRotation(), BoneTM.GetTranslation(), Scale3D);
	FBox Box(ForceInit);
	for (const FVector& Point : VertexData) { Box += LocalToWorld.TransformPosition(Point); }
	return Box;
}
