/*
 * Views the mass properties of a prim that has PhysicsMassAPI. The getters return attributes, so
 * callers read the values from those.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Mass, density and inertia of a body or collider. */
class UsdPhysicsMassAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdPhysicsMassAPI, "PhysicsMassAPI")
	static UsdPhysicsMassAPI Apply(const UsdPrim& Prim) { return UsdPhysicsMassAPI(Prim); }

	/* In UsdPhysics a mass above zero takes precedence over density, so read this one first. */
	UsdAttribute GetMassAttr() const { return Attr("physics:mass"); }
	UsdAttribute GetDensityAttr() const { return Attr("physics:density"); }
	UsdAttribute GetCenterOfMassAttr() const { return Attr("physics:centerOfMass"); }
	UsdAttribute GetDiagonalInertiaAttr() const { return Attr("physics:diagonalInertia"); }
	UsdAttribute GetPrincipalAxesAttr() const { return Attr("physics:principalAxes"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
