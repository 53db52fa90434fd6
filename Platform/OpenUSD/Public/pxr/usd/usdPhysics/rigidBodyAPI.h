/*
 * Views a prim as a rigid body, valid only when the prim has PhysicsRigidBodyAPI. The getters look
 * up its switches, starting velocities and owner by name.
 */
#pragma once

#include "pxr/usd/usd/schemaBase.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Makes a prim a simulated rigid body. */
class UsdPhysicsRigidBodyAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdPhysicsRigidBodyAPI, "PhysicsRigidBodyAPI")
	static UsdPhysicsRigidBodyAPI Apply(const UsdPrim& Prim) { return UsdPhysicsRigidBodyAPI(Prim); }

	UsdAttribute GetRigidBodyEnabledAttr() const { return Attr("physics:rigidBodyEnabled"); }
	/* A kinematic body is moved by its transform and not by forces. */
	UsdAttribute GetKinematicEnabledAttr() const { return Attr("physics:kinematicEnabled"); }
	UsdAttribute GetStartsAsleepAttr() const { return Attr("physics:startsAsleep"); }
	UsdAttribute GetVelocityAttr() const { return Attr("physics:velocity"); }
	/* UsdPhysics gives this in degrees per second, so convert before using radians. */
	UsdAttribute GetAngularVelocityAttr() const { return Attr("physics:angularVelocity"); }
	UsdRelationship GetSimulationOwnerRel() const { return Rel("physics:simulationOwner"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
