#pragma once

#include "pxr/base/gf/matrix4d.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usd/timeCode.h"

#include <unordered_map>

PXR_NAMESPACE_OPEN_SCOPE

/** Local-to-world transforms of prims, each computed once. */
class UsdGeomXformCache
{
public:
	explicit UsdGeomXformCache(UsdTimeCode InTime = UsdTimeCode::Default()) : Time(InTime) {}

	/** The prim's local transform times its parent's local-to-world ("!resetXformStack!" stops at the prim). */
	USD_API GfMatrix4d GetLocalToWorldTransform(const UsdPrim& Prim);
	USD_API GfMatrix4d GetParentToWorldTransform(const UsdPrim& Prim);
	USD_API GfMatrix4d GetLocalTransformation(const UsdPrim& Prim, bool* OutResetsXformStack);
	void Clear() { Cache.clear(); }
	void SetTime(UsdTimeCode InTime) { Time = InTime; Cache.clear(); }
	UsdTimeCode GetTime() const { return Time; }

private:
	UsdTimeCode Time;
	std::unordered_map<SdfPath, GfMatrix4d, SdfPath::Hash> Cache;
};

PXR_NAMESPACE_CLOSE_SCOPE
