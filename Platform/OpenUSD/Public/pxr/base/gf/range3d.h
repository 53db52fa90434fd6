/*
 * Grows a box around points or other boxes and reports its corners, size and middle. The empty
 * state is a pair of inverted limits, so the first point added becomes both corners without a
 * special case. Check IsEmpty() before using the size or midpoint, which are computed regardless.
 */
#pragma once

#include "pxr/base/gf/vec.h"

#include <cfloat>

PXR_NAMESPACE_OPEN_SCOPE

/** An axis-aligned box; empty (minimum above maximum) until something is added. */
class GfRange3d
{
public:
	GfRange3d() : Min(DBL_MAX), Max(-DBL_MAX) {}
	GfRange3d(const GfVec3d& InMin, const GfVec3d& InMax) : Min(InMin), Max(InMax) {}

	const GfVec3d& GetMin() const { return Min; }
	const GfVec3d& GetMax() const { return Max; }
	void SetMin(const GfVec3d& Value) { Min = Value; }
	void SetMax(const GfVec3d& Value) { Max = Value; }
	/* The comparison is strict, so a box around a single point has size 0 but is not empty. */
	bool IsEmpty() const { return Min[0] > Max[0] || Min[1] > Max[1] || Min[2] > Max[2]; }
	void SetEmpty() { *this = GfRange3d(); }
	GfVec3d GetSize() const { return Max - Min; }
	GfVec3d GetMidpoint() const { return (Min + Max) * 0.5; }
	GfRange3d& UnionWith(const GfVec3d& Point)
	{
		for (size_t I = 0; I < 3; ++I)
		{
			Min[I] = Point[I] < Min[I] ? Point[I] : Min[I];
			Max[I] = Point[I] > Max[I] ? Point[I] : Max[I];
		}
		return *this;
	}
	GfRange3d& UnionWith(const GfRange3d& Other)
	{
		/* A default empty box has its corners at the limits of double; merging them would stretch
		   this box to those limits. */
		if (!Other.IsEmpty())
		{
			UnionWith(Other.Min);
			UnionWith(Other.Max);
		}
		return *this;
	}
	bool operator==(const GfRange3d& Other) const { return Min == Other.Min && Max == Other.Max; }
	bool operator!=(const GfRange3d& Other) const { return !(*this == Other); }

private:
	GfVec3d Min;
	GfVec3d Max;
};

PXR_NAMESPACE_CLOSE_SCOPE
