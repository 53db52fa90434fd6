// The stored members of the simple collision shapes, as body setups save them.
#include "PhysicsEngine/AggregateGeom.h"
#include "UObject/PropertyTable.h"

// Each table ties a member's name to its address, so a member that is not listed is not among the
// stored ones. The four shape tables repeat Name and bContributeToMass from the base table, and a
// new shape should do the same. FKConvexElem stores its points, indices and box but not
// HullFingerprint, the value UpdateElemBox compares to decide whether the hull must be computed
// again. FKAggregateGeom lists the same four arrays that its GetScaledVolume and CalcAABB walk;
// the tapered capsule, level set and skinned mesh arrays counted by GetElementCount are not in its
// table.
IMPLEMENT_STRUCT(FKShapeElem, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bContributeToMass"), &ThisStruct::bContributeToMass);
)

IMPLEMENT_STRUCT(FKSphereElem, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bContributeToMass"), &ThisStruct::bContributeToMass);
	Struct.Property(TEXT("Center"), &ThisStruct::Center);
	Struct.Property(TEXT("Radius"), &ThisStruct::Radius);
)

IMPLEMENT_STRUCT(FKBoxElem, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bContributeToMass"), &ThisStruct::bContributeToMass);
	Struct.Property(TEXT("Center"), &ThisStruct::Center);
	Struct.Property(TEXT("Rotation"), &ThisStruct::Rotation);
	Struct.Property(TEXT("X"), &ThisStruct::X);
	Struct.Property(TEXT("Y"), &ThisStruct::Y);
	Struct.Property(TEXT("Z"), &ThisStruct::Z);
)

IMPLEMENT_STRUCT(FKSphylElem, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bContributeToMass"), &ThisStruct::bContributeToMass);
	Struct.Property(TEXT("Center"), &ThisStruct::Center);
	Struct.Property(TEXT("Rotation"), &ThisStruct::Rotation);
	Struct.Property(TEXT("Radius"), &ThisStruct::Radius);
	Struct.Property(TEXT("Length"), &ThisStruct::Length);
)

IMPLEMENT_STRUCT(FKConvexElem, TEXT("/Script/Engine"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("bContributeToMass"), &ThisStruct::bContributeToMass);
	Struct.Property(TEXT("VertexData"), &ThisStruct::VertexData);
	Struct.Property(TEXT("IndexData"), &ThisStruct::IndexData);
	Struct.Property(TEXT("ElemBox"), &ThisStruct::ElemBox);
	Struct.Property(TEXT("Transform"), &ThisStruct::Transform);
)

IMPLEMENT_STRUCT(FKAggregateGeom, TEXT("/Script/Engine"),
	Struct.Property(TEXT("SphereElems"), &ThisStruct::SphereElems);
	Struct.Property(TEXT("BoxElems"), &ThisStruct::BoxElems);
	Struct.Property(TEXT("SphylElems"), &ThisStruct::SphylElems);
	Struct.Property(TEXT("ConvexElems"), &ThisStruct::ConvexElems);
)
