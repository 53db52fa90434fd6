/*
 * Views a prim as a physics material, valid only when the prim has PhysicsMaterialAPI.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Friction, restitution and density of a physics material. */
class UsdPhysicsMaterialAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdPhysicsMaterialAPI, "PhysicsMaterialAPI")
	static UsdPhysicsMaterialAPI Apply(const UsdPrim& Prim) { return UsdPhysicsMaterialAPI(Prim); }

	UsdAttribute GetDynamicFrictionAttr() const { return Attr("physics:dynamicFriction"); }
	UsdAttribute GetStaticFrictionAttr() const { return Attr("physics:staticFriction"); }
	UsdAttribute GetRestitutionAttr() const { return Attr("physics:restitution"); }
	/* The name is the same as in UsdPhysicsMassAPI, so on a prim with both schemas the two getters
	   reach one attribute. */
	UsdAttribute GetDensityAttr() const { return Attr("physics:density"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
