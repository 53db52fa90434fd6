// FKBoxElem: a box of collision: full extents X, Y and Z, centred and turned in the body's space.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ShapeElem.h"

struct ENGINE_API FKBoxElem : public FKShapeElem
{
	DECLARE_STRUCT(FKBoxElem)

	FKBoxElem() : FKShapeElem(EAggCollisionShape::Box) {}
	explicit FKBoxElem(float InSize) : FKShapeElem(EAggCollisionShape::Box), X(InSize), Y(InSize), Z(InSize) {}
	FKBoxElem(float InX, float InY, float InZ) : FKShapeElem(EAggCollisionShape::Box), X(InX), Y(InY), Z(InZ) {}

	FVector Center = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	/** Full sizes along the box's own axes. */
	float X = 1.0f;
	float Y = 1.0f;
	float Z = 1.0f;

	FTransform GetTransform() const { return FTransform(Rotation, Center); }
	void SetTransform(const FTransform& InTransform) { Rotation = InTransform.Rotator(); Center = InTransform.GetLocation(); }
	float GetScaledVolume(const FVector& Scale3D) const;
	FBox CalcAABB(const FTransform& BoneTM, float Scale) const;
	bool operator==(const FKBoxElem& Other) const { return Center == Other.Center && Rotation == Other.Rotation && X == Other.X && Y == Other.Y && Z == Other.Z; }
};
