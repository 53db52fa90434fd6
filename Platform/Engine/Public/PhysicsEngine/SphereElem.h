// FKSphereElem: a sphere of collision, by centre and radius, in the body's space.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ShapeElem.h"

struct ENGINE_API FKSphereElem : public FKShapeElem
{
	DECLARE_STRUCT(FKSphereElem)

	FKSphereElem() : FKShapeElem(EAggCollisionShape::Sphere) {}
	explicit FKSphereElem(float InRadius) : FKShapeElem(EAggCollisionShape::Sphere), Radius(InRadius) {}

	FVector Center = FVector::ZeroVector;
	float Radius = 1.0f;

	FTransform GetTransform() const { return FTransform(Center); }
	void SetTransform(const FTransform& InTransform) { Center = InTransform.GetLocation(); }
	/** A sphere scales by its smallest axis (it stays a sphere). */
	float GetScaledVolume(const FVector& Scale3D) const;
	FBox CalcAABB(const FTransform& BoneTM, float Scale) const;
	/** The distance from the surface to the point (negative inside), in the body's space. */
	float GetShortestDistanceToPoint(const FVector& WorldPosition, const FTransform& BodyToWorldTM) const;
	bool operator==(const FKSphereElem& Other) const { return Center == Other.Center && Radius == Other.Radius; }
};
