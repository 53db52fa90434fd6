// FKSphylElem: a capsule of collision along its Z axis: a cylinder of Length between two half spheres of Radius.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ShapeElem.h"

struct ENGINE_API FKSphylElem : public FKShapeElem
{
	DECLARE_STRUCT(FKSphylElem)

	FKSphylElem() : FKShapeElem(EAggCollisionShape::Sphyl) {}
	FKSphylElem(float InRadius, float InLength) : FKShapeElem(EAggCollisionShape::Sphyl), Radius(InRadius), Length(InLength) {}

	FVector Center = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	float Radius = 1.0f;
	/** The cylinder part only, without the end caps. */
	float Length = 1.0f;

	FTransform GetTransform() const { return FTransform(Rotation, Center); }
	void SetTransform(const FTransform& InTransform) { Rotation = InTransform.Rotator(); Center = InTransform.GetLocation(); }
	/** The radius under scale: the larger of the X and Y scales. */
	float GetScaledRadius(const FVector& Scale3D) const;
	/** The cylinder length under scale: the whole length scaled along Z, less the scaled caps, never below 0. */
	float GetScaledCylinderLength(const FVector& Scale3D) const;
	float GetScaledHalfLength(const FVector& Scale3D) const { return GetScaledCylinderLength(Scale3D) * 0.5f + GetScaledRadius(Scale3D); }
	float GetScaledVolume(const FVector& Scale3D) const;
	FBox CalcAABB(const FTransform& BoneTM, float Scale) const;
	bool operator==(const FKSphylElem& Other) const { return Center == Other.Center && Rotation == Other.Rotation && Radius == Other.Radius && Length == Other.Length; }
};
