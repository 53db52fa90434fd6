#pragma once

#include "pxr/usd/usdGeom/imageable.h"
#include "pxr/usd/usdGeom/xformOp.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** A prim with a local transform made of the ops its xformOpOrder lists. */
class UsdGeomXformable : public UsdGeomImageable
{
public:
	using UsdGeomImageable::UsdGeomImageable;
	USD_TYPED_SCHEMA(UsdGeomXformable, "Xformable")

	UsdAttribute GetXformOpOrderAttr() const { return Attr("xformOpOrder"); }
	/** The ops in order; *OutResetsXformStack tells whether "!resetXformStack!" leads the order. */
	USD_API std::vector<UsdGeomXformOp> GetOrderedXformOps(bool* OutResetsXformStack = nullptr) const;
	USD_API bool GetResetXformStack() const;
	/** The product of the ordered ops; false when an op cannot be read. */
	USD_API bool GetLocalTransformation(GfMatrix4d* OutTransform, bool* OutResetsXformStack,
		UsdTimeCode Time = UsdTimeCode::Default()) const;
	USD_API static bool GetLocalTransformation(GfMatrix4d* OutTransform, const std::vector<UsdGeomXformOp>& Ops,
		UsdTimeCode Time = UsdTimeCode::Default());
	bool TransformMightBeTimeVarying() const { return false; }
};

/** A plain transform prim. */
class UsdGeomXform : public UsdGeomXformable
{
public:
	using UsdGeomXformable::UsdGeomXformable;
	USD_TYPED_SCHEMA(UsdGeomXform, "Xform")
};

/** A grouping prim without a transform. */
class UsdGeomScope : public UsdGeomImageable
{
public:
	using UsdGeomImageable::UsdGeomImageable;
	USD_TYPED_SCHEMA(UsdGeomScope, "Scope")
};

PXR_NAMESPACE_CLOSE_SCOPE
