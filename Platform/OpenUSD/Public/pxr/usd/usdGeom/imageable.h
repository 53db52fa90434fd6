#pragma once

#include "pxr/base/gf/matrix4d.h"
#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usd/timeCode.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A prim that can be drawn: purpose and visibility, both inherited down the namespace. */
class UsdGeomImageable : public UsdTyped
{
public:
	using UsdTyped::UsdTyped;
	USD_TYPED_SCHEMA(UsdGeomImageable, "Imageable")

	UsdAttribute GetVisibilityAttr() const { return Attr("visibility"); }
	UsdAttribute GetPurposeAttr() const { return Attr("purpose"); }
	UsdRelationship GetProxyPrimRel() const { return Rel("proxyPrim"); }
	/** The nearest authored purpose on this prim or above, else "default". */
	USD_API TfToken ComputePurpose() const;
	/** "invisible" when this prim or one above is invisible, else "inherited". */
	USD_API TfToken ComputeVisibility(UsdTimeCode Time = UsdTimeCode::Default()) const;
	USD_API GfMatrix4d ComputeLocalToWorldTransform(UsdTimeCode Time = UsdTimeCode::Default()) const;
};

PXR_NAMESPACE_CLOSE_SCOPE
