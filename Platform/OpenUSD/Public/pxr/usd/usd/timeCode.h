#pragma once

#include "pxr/pxr.h"

#include <limits>

PXR_NAMESPACE_OPEN_SCOPE

/** A time to read values at. Only the default time is read; time samples are parsed and ignored. */
class UsdTimeCode
{
public:
	constexpr UsdTimeCode(double InTime = std::numeric_limits<double>::quiet_NaN()) : Time(InTime) {}
	static constexpr UsdTimeCode Default() { return UsdTimeCode(); }
	static constexpr UsdTimeCode EarliestTime() { return UsdTimeCode(std::numeric_limits<double>::lowest()); }
	bool IsDefault() const { return Time != Time; }
	double GetValue() const { return Time; }

private:
	double Time;
};

PXR_NAMESPACE_CLOSE_SCOPE
