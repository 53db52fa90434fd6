#pragma once

#include "pxr/base/gf/bbox3d.h"
#include "pxr/base/tf/token.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/timeCode.h"
#include "pxr/usd/usdGeom/xformCache.h"

PXR_NAMESPACE_OPEN_SCOPE

/**
 * Bounds of prims: the extents of the boundable prims at and below a prim whose purpose is one
 * of the included ones (and, unless ignored, that are visible), placed by their transforms.
 * An authored extent is used as it is; without one, the extent is computed from the points or
 * the shape's size.
 */
class UsdGeomBBoxCache
{
public:
	USD_API UsdGeomBBoxCache(UsdTimeCode InTime, const TfTokenVector& InIncludedPurposes, bool bInUseExtentsHint = false,
		bool bInIgnoreVisibility = false);

	/** The bound in world space (as an aligned box with the identity matrix). */
	USD_API GfBBox3d ComputeWorldBound(const UsdPrim& Prim);
	/** The bound in the space of the prim's parent. */
	USD_API GfBBox3d ComputeLocalBound(const UsdPrim& Prim);
	/** The bound in the prim's own space. */
	USD_API GfBBox3d ComputeUntransformedBound(const UsdPrim& Prim);
	const TfTokenVector& GetIncludedPurposes() const { return IncludedPurposes; }
	void SetIncludedPurposes(const TfTokenVector& Purposes) { IncludedPurposes = Purposes; }
	void Clear() { Xforms.Clear(); }

private:
	GfRange3d ComputeRange(const UsdPrim& Prim, const GfMatrix4d& ToSpace, const GfMatrix4d& PrimToWorld);

	UsdTimeCode Time;
	TfTokenVector IncludedPurposes;
	bool bIgnoreVisibility;
	UsdGeomXformCache Xforms;
};

PXR_NAMESPACE_CLOSE_SCOPE
