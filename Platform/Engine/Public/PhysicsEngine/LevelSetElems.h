// The simple shapes the world model keeps without building them: tapered capsules, level sets
// (plain, skinned and learned) and skinned triangle meshes. State only: tests fill them, counts
// read them; they add no volume and no mass.
#pragma once

#include "CoreMinimal.h"
#include "PhysicsEngine/ShapeElem.h"

struct FKTaperedCapsuleElem : public FKShapeElem
{
	FKTaperedCapsuleElem() : FKShapeElem(EAggCollisionShape::TaperedCapsule) {}
	FVector Center = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	float Radius0 = 1.0f;
	float Radius1 = 1.0f;
	float Length = 1.0f;
};

struct FKLevelSetElem : public FKShapeElem
{
	FKLevelSetElem() : FKShapeElem(EAggCollisionShape::LevelSet) {}
};

struct FKSkinnedLevelSetElem : public FKShapeElem
{
	FKSkinnedLevelSetElem() : FKShapeElem(EAggCollisionShape::SkinnedLevelSet) {}
};

struct FKMLLevelSetElem : public FKShapeElem
{
	FKMLLevelSetElem() : FKShapeElem(EAggCollisionShape::MLLevelSet) {}
};

struct FKSkinnedTriangleMeshElem : public FKShapeElem
{
	FKSkinnedTriangleMeshElem() : FKShapeElem(EAggCollisionShape::SkinnedTriangleMesh) {}
};
