// FKAggregateGeom: every simple collision shape of a body: spheres, boxes, capsules and convex hulls, and
// the tapered capsules, level sets and skinned meshes that other tools make.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "PhysicsEngine/BoxElem.h"
#include "PhysicsEngine/ConvexElem.h"
#include "PhysicsEngine/LevelSetElems.h"
#include "PhysicsEngine/SphereElem.h"
#include "PhysicsEngine/SphylElem.h"

struct ENGINE_API FKAggregateGeom
{
	DECLARE_STRUCT(FKAggregateGeom)

	TArray<FKSphereElem> SphereElems;
	TArray<FKBoxElem> BoxElems;
	TArray<FKSphylElem> SphylElems;
	TArray<FKConvexElem> ConvexElems;
	// Kept as state only: nothing builds them or counts them in volumes here.
	TArray<FKTaperedCapsuleElem> TaperedCapsuleElems;
	TArray<FKLevelSetElem> LevelSetElems;
	TArray<FKSkinnedLevelSetElem> SkinnedLevelSetElems;
	TArray<FKMLLevelSetElem> MLLevelSetElems;
	TArray<FKSkinnedTriangleMeshElem> SkinnedTriangleMeshElems;

	int32 GetElementCount() const
	{
		return SphereElems.Num() + BoxElems.Num() + SphylElems.Num() + ConvexElems.Num() + TaperedCapsuleElems.Num() + LevelSetElems.Num()
			+ SkinnedLevelSetElems.Num() + MLLevelSetElems.Num() + SkinnedTriangleMeshElems.Num();
	}
	int32 GetElementCount(EAggCollisionShape::Type Type) const;
	void EmptyElements()
	{
		SphereElems.Reset(); BoxElems.Reset(); SphylElems.Reset(); ConvexElems.Reset(); TaperedCapsuleElems.Reset(); LevelSetElems.Reset();
		SkinnedLevelSetElems.Reset(); MLLevelSetElems.Reset(); SkinnedTriangleMeshElems.Reset();
	}
	/** The volume of every shape that adds to the mass, each scaled (overlaps count twice, as the engine counts them). */
	float GetScaledVolume(const FVector& Scale3D) const;
	float GetVolume(const FVector& Scale3D) const { return GetScaledVolume(Scale3D); }
	FBox CalcAABB(const FTransform& Transform) const;
};
