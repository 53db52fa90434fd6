// FKConvexElem: a convex hull of collision: its points, and the triangles of its hull worked out from them.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ShapeElem.h"

struct ENGINE_API FKConvexElem : public FKShapeElem
{
	DECLARE_STRUCT(FKConvexElem)

	FKConvexElem() : FKShapeElem(EAggCollisionShape::Convex) {}

	/** The hull's points in the body's space (before Transform). */
	TArray<FVector> VertexData;
	/** Three indices into VertexData per hull triangle, facing out; made by UpdateElemBox. */
	TArray<int32> IndexData;
	FBox ElemBox = FBox(ForceInit);
	FTransform Transform = FTransform::Identity;

	FTransform GetTransform() const { return Transform; }
	void SetTransform(const FTransform& InTransform) { Transform = InTransform; }
	/** Works out the hull's triangles and bounds from the points (points inside the hull add nothing).
	 *  The triangles are worked out again only when the points or triangles changed since the last time. */
	void UpdateElemBox();
	/** The volume of the hull with every point scaled; 0 for a flat or empty hull. */
	float GetScaledVolume(const FVector& Scale3D) const;
	/** The hull's volume in cubic centimetres, unscaled. */
	float GetVolume(const FVector& Scale) const { return GetScaledVolume(Scale); }
	FBox CalcAABB(const FTransform& BoneTM, const FVector& Scale3D) const;
	/** Reset to no points. */
	void Reset() { VertexData.Reset(); IndexData.Reset(); ElemBox = FBox(ForceInit); }

private:
	/** The fingerprint of the points and triangles when the triangles were last worked out; 0 for never. */
	uint64 HullFingerprint = 0;
};

namespace UE::PhysicsEngine
{
	/** Triangles (three indices each, facing outwards) of the convex hull of the points; empty when the points span no volume. */
	ENGINE_API TArray<int32> ComputeConvexHull(const TArray<FVector>& Points);
}
