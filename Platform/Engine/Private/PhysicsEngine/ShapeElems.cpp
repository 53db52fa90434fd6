/*
 * Computes volumes, bounds and distances for the simple collision shapes, and combines them over a
 * whole aggregate. The single-shape bounds take a uniform scale and share one helper that places
 * the element under its bone. The aggregate's bounds take the scale from the transform instead and
 * work on the elements' members directly, apart from convex elements, which bound themselves.
 */
#include "PhysicsEngine/AggregateGeom.h"

namespace
{
	/** The element's transform with its offset scaled, then the bone's. */
	FTransform ScaledElementTransform(const FTransform& ElementTM, const FTransform& BoneTM, const FVector& Scale3D)
	{
		FTransform Result = ElementTM;
		// Only the offset is scaled; the shape's size is left to the caller. An offset of (10, 0,
		// 0) at scale 2 becomes (20, 0, 0) before the bone turns and moves it.
		Result.SetTranslation(ElementTM.GetTranslation() * Scale3D);
		return Result * BoneTM;
	}
}

// The smallest axis scale decides, so the sphere stays round: radius 10 at scale (1, 2, -3) keeps
// radius 10, about 4189 in volume.
float FKSphereElem::GetScaledVolume(const FVector& Scale3D) const
{
	// The engine's constant, kept so masses match what it reports.
	return 1.3333f * UE_PI * FMath::Pow((float)(Radius * Scale3D.GetAbsMin()), 3.0f);
}

FBox FKSphereElem::CalcAABB(const FTransform& BoneTM, float Scale) const
{
	const FVector BoxCenter = ScaledElementTransform(GetTransform(), BoneTM, FVector(Scale)).GetLocation();
	const FVector BoxExtents(Radius * Scale);
	return FBox(BoxCenter - BoxExtents, BoxCenter + BoxExtents);
}

float FKSphereElem::GetShortestDistanceToPoint(const FVector& WorldPosition, const FTransform& BodyToWorldTM) const
{
	// The body's scale is left out. The result is negative inside: 4 units from the centre of a
	// sphere of radius 10 gives -6.
	const FVector LocalPosition = BodyToWorldTM.InverseTransformPositionNoScale(WorldPosition);
	return (float)((LocalPosition - Center).Size() - Radius);
}

float FKBoxElem::GetScaledVolume(const FVector& Scale3D) const
{
	// X, Y and Z are full side lengths, and Abs keeps a mirroring scale from giving a negative
	// volume.
	return (float)FMath::Abs(Scale3D.X * Scale3D.Y * Scale3D.Z * X * Y * Z);
}

FBox FKBoxElem::CalcAABB(const FTransform& BoneTM, float Scale) const
{
	const FTransform ElemTM = ScaledElementTransform(GetTransform(), BoneTM, FVector(Scale));
	// Halved because the members are full sides while the box is built around its centre.
	const FVector Extent(0.5 * Scale * X, 0.5 * Scale * Y, 0.5 * Scale * Z);
	return FBox(-Extent, Extent).TransformBy(ElemTM);
}

float FKSphylElem::GetScaledRadius(const FVector& Scale3D) const
{
	// The wider of the two cross axes sets the radius, so the section stays a circle.
	return (float)(Radius * FMath::Max(FMath::Abs(Scale3D.X), FMath::Abs(Scale3D.Y)));
}

float FKSphylElem::GetScaledCylinderLength(const FVector& Scale3D) const
{
	// The whole height, caps included, scales with Z, then the scaled caps come off. Radius 10 and
	// length 20 at scale (1, 1, 2) give 80 - 20 = 60; at (2, 1, 1) they give 40 - 40 = 0, a plain
	// sphere. Max stops it going below that.
	return FMath::Max(0.0f, (float)((Length + 2.0 * Radius) * FMath::Abs(Scale3D.Z) - 2.0 * GetScaledRadius(Scale3D)));
}

float FKSphylElem::GetScaledVolume(const FVector& Scale3D) const
{
	const float ScaledRadius = GetScaledRadius(Scale3D);
	const float ScaledLength = GetScaledCylinderLength(Scale3D);
	// The two caps make one full sphere and the rest is a cylinder, with pi times the squared
	// radius taken out of both.
	return UE_PI * FMath::Square(ScaledRadius) * (1.3333f * ScaledRadius + ScaledLength);
}

FBox FKSphylElem::CalcAABB(const FTransform& BoneTM, float Scale) const
{
	const FTransform ElemTM = ScaledElementTransform(GetTransform(), BoneTM, FVector(Scale));
	// Length leaves out the caps, so half of it reaches the centre of each end sphere; the box
	// round both spheres holds the capsule.
	const FVector Axis = ElemTM.GetUnitAxis(EAxis::Z) * (0.5 * Length * Scale);
	const FVector Center0 = ElemTM.GetLocation() - Axis;
	const FVector Center1 = ElemTM.GetLocation() + Axis;
	const FVector Radii(Radius * Scale);
	FBox Box(Center0 - Radii, Center0 + Radii);
	Box += FBox(Center1 - Radii, Center1 + Radii);
	return Box;
}

int32 FKAggregateGeom::GetElementCount(EAggCollisionShape::Type Type) const
{
	switch (Type)
	{
	case EAggCollisionShape::Sphere: return SphereElems.Num();
	case EAggCollisionShape::Box: return BoxElems.Num();
	case EAggCollisionShape::Sphyl: return SphylElems.Num();
	case EAggCollisionShape::Convex: return ConvexElems.Num();
	case EAggCollisionShape::TaperedCapsule: return TaperedCapsuleElems.Num();
	case EAggCollisionShape::LevelSet: return LevelSetElems.Num();
	case EAggCollisionShape::SkinnedLevelSet: return SkinnedLevelSetElems.Num();
	case EAggCollisionShape::MLLevelSet: return MLLevelSetElems.Num();
	case EAggCollisionShape::SkinnedTriangleMesh: return SkinnedTriangleMeshElems.Num();
	default: return 0;
	}
}

float FKAggregateGeom::GetScaledVolume(const FVector& Scale3D) const
{
	// Overlaps are not subtracted: two elements in the same place count twice. Elements that do
	// not contribute to mass are passed over.
	float Volume = 0.0f;
	for (const FKSphereElem& Elem : SphereElems) { if (Elem.GetContributeToMass()) { Volume += Elem.GetScaledVolume(Scale3D); } }
	for (const FKBoxElem& Elem : BoxElems) { if (Elem.GetContributeToMass()) { Volume += Elem.GetScaledVolume(Scale3D); } }
	for (const FKSphylElem& Elem : SphylElems) { if (Elem.GetContributeToMass()) { Volume += Elem.GetScaledVolume(Scale3D); } }
	for (const FKConvexElem& Elem : ConvexElems) { if (Elem.GetContributeToMass()) { Volume += Elem.GetScaledVolume(Scale3D); } }
	return Volume;
}

FBox FKAggregateGeom::CalcAABB(const FTransform& Transform) const
{
	const FVector Scale3D = Transform.GetScale3D();
	FTransform BoneTM = Transform;
	BoneTM.RemoveScaling();
	// Round shapes stay round: their centres take the true scale, their radii the largest, which holds them whatever the stretch.
	const double MaxScale = Scale3D.GetAbsMax();
	// Starts invalid, so the first box added replaces it rather than stretching it from the
	// origin. With no elements the invalid box is returned.
	FBox Box(ForceInit);
	for (const FKSphereElem& Elem : SphereElems) { Box += FBox::BuildAABB(Transform.TransformPosition(Elem.Center), FVector(Elem.Radius * MaxScale)); }
	for (const FKSphylElem& Elem : SphylElems)
	{
		const FTransform ElemTM = Elem.GetTransform();
		const FVector HalfAxis(0, 0, 0.5 * Elem.Length);
		// Each end of the axis goes through the element's transform first, then the scaled one, so
		// a stretch along the capsule moves its ends apart.
		Box += FBox::BuildAABB(Transform.TransformPosition(ElemTM.TransformPosition(HalfAxis)), FVector(Elem.Radius * MaxScale));
		Box += FBox::BuildAABB(Transform.TransformPosition(ElemTM.TransformPosition(-HalfAxis)), FVector(Elem.Radius * MaxScale));
	}
	for (const FKBoxElem& Elem : BoxElems)
	{
		// Boxes take the true scale: their corners through the element's transform, then the whole one.
		const FTransform ElemTM = Elem.GetTransform();
		const FVector Extent(0.5 * Elem.X, 0.5 * Elem.Y, 0.5 * Elem.Z);
		// All eight corners are needed: after a rotation any of them may be the outermost.
		for (const FVector& Corner : FBox(-Extent, Extent).GetVertices()) { Box += Transform.TransformPosition(ElemTM.TransformPosition(Corner)); }
	}
	for (const FKConvexElem& Elem : ConvexElems) { Box += Elem.CalcAABB(BoneTM, Scale3D); }
	return Box;
}
