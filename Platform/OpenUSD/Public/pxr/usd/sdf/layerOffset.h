#pragma once

#include "pxr/base/vt/value.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** A time offset and scale on a sublayer or reference; kept as authored, times are not read. */
class SdfLayerOffset
{
public:
	SdfLayerOffset(double InOffset = 0.0, double InScale = 1.0) : Offset(InOffset), Scale(InScale) {}
	double GetOffset() const { return Offset; }
	double GetScale() const { return Scale; }
	bool IsIdentity() const { return Offset == 0.0 && Scale == 1.0; }
	bool operator==(const SdfLayerOffset& Other) const { return Offset == Other.Offset && Scale == Other.Scale; }
	bool operator!=(const SdfLayerOffset& Other) const { return !(*this == Other); }

private:
	double Offset;
	double Scale;
};

using SdfLayerOffsetVector = std::vector<SdfLayerOffset>;

VT_TYPE_NAME(SdfLayerOffset, "SdfLayerOffset")
VT_TYPE_NAME(SdfLayerOffsetVector, "vector<SdfLayerOffset>")

PXR_NAMESPACE_CLOSE_SCOPE
