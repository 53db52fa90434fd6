#pragma once

#include "pxr/base/gf/quat.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A rotation by an angle in degrees about an axis. */
class GfRotation
{
public:
	GfRotation() : Axis(1.0, 0.0, 0.0) {}
	GfRotation(const GfVec3d& InAxis, double InAngleDegrees) : Axis(InAxis), AngleDegrees(InAngleDegrees) {}

	const GfVec3d& GetAxis() const { return Axis; }
	double GetAngle() const { return AngleDegrees; }
	/** The unit quaternion of this rotation. */
	USD_API GfQuatd GetQuat() const;

private:
	GfVec3d Axis;
	double AngleDegrees = 0.0;
};

PXR_NAMESPACE_CLOSE_SCOPE
