/*
 * Views the collision approximation of a mesh, valid only when the prim has
 * PhysicsMeshCollisionAPI.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** How a mesh collider is approximated. */
class UsdPhysicsMeshCollisionAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdPhysicsMeshCollisionAPI, "PhysicsMeshCollisionAPI")
	static UsdPhysicsMeshCollisionAPI Apply(const UsdPrim& Prim) { return UsdPhysicsMeshCollisionAPI(Prim); }

	/* Holds a token such as UsdPhysicsTokens->convexHull, not a number. */
	UsdAttribute GetApproximationAttr() const { return Attr("physics:approximation"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
