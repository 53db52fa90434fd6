// FKAggregateGeom: every simple collision shape of a body: spheres, boxes, capsules and convex hulls.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "PhysicsEngine/BoxElem.h"
#include "PhysicsEngine/ConvexElem.h"
#include "PhysicsEngine/SphereElem.h"
#include "PhysicsEngine/SphylElem.h"

struct ENGINE_API FKAggregateGeom
{
	DECLARE_STRUCT(FKAggregateGeom)

	TArray<FKSphereElem> SphereElems;
	TArray<FKBoxElem> BoxElems;
	TArray<FKSphylElem> SphylElems;
	TArray<FKConvexElem> ConvexElems;

	int32 GetElementCount() const { return SphereElems.Num() + BoxElems.Num() + SphylElems.Num() + ConvexElems.Num(); }
	int32 GetElementCount(EAggCollisionShape::Type Type) const;
	void EmptyElements() { SphereElems.Reset(); BoxElems.Reset(); SphylElems.Reset(); ConvexElems.Reset(); }
	/** The volume of every shape that adds to the mass, each scaled (overlaps count twice, as the engine counts them). */
	float GetScaledVolume(const FVector& Scale3D) const;
	float GetVolume(const FVector& Scale3D) const { return GetScaledVolume(Scale3D); }
	FBox CalcAABB(const FTransform& Transform) const;
};
