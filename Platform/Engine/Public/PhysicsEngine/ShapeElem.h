// FKShapeElem: what every simple collision shape of a body setup has: a name and whether it collides.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

namespace EAggCollisionShape
{
	// Tag kept in each shape, so code that holds just an FKShapeElem can tell which kind it is.
	enum Type : uint8
	{
		Sphere,
		Box,
		Sphyl,
		Convex,
		TaperedCapsule,
		LevelSet,
		SkinnedLevelSet,
		MLLevelSet,
		SkinnedTriangleMesh,
		Unknown,
	};
}

struct ENGINE_API FKShapeElem
{
	DECLARE_STRUCT(FKShapeElem)

	FKShapeElem() = default;
	// Derived shapes pass their own tag here, as FKBoxElem passes Box; a default-constructed
	// element stays Unknown.
	explicit FKShapeElem(EAggCollisionShape::Type InShapeType) : ShapeType(InShapeType) {}
	// Virtual so that deleting through a base pointer also destroys derived members, such as the
	// point arrays of FKConvexElem.
	virtual ~FKShapeElem() = default;

	EAggCollisionShape::Type GetShapeType() const { return ShapeType; }
	FName GetName() const { return Name; }
	void SetName(const FName& InName) { Name = InName; }
	bool GetContributeToMass() const { return bContributeToMass; }
	void SetContributeToMass(bool bInContributeToMass) { bContributeToMass = bInContributeToMass; }

	FName Name;
	EAggCollisionShape::Type ShapeType = EAggCollisionShape::Unknown;
	bool bContributeToMass = true;
};
