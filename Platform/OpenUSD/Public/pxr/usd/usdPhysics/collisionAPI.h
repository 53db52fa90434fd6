/*
 * Views a prim as a collider. Apply returns a view of the prim it is given, which converts to true
 * only when HasAPI finds PhysicsCollisionAPI on that prim.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Makes a geometry prim a collider. */
class UsdPhysicsCollisionAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdPhysicsCollisionAPI, "PhysicsCollisionAPI")
	static UsdPhysicsCollisionAPI Apply(const UsdPrim& Prim) { return UsdPhysicsCollisionAPI(Prim); }

	UsdAttribute GetCollisionEnabledAttr() const { return Attr("physics:collisionEnabled"); }
	UsdRelationship GetSimulationOwnerRel() const { return Rel("physics:simulationOwner"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
