#pragma once

#include "pxr/base/tf/token.h"
#include "pxr/usd/usd/common.h"

PXR_NAMESPACE_OPEN_SCOPE

/** The stage's up axis, "Y" when not authored. */
USD_API TfToken UsdGeomGetStageUpAxis(const UsdStageWeakPtr& Stage);
/** The stage's metres per unit, 0.01 when not authored. */
USD_API double UsdGeomGetStageMetersPerUnit(const UsdStageWeakPtr& Stage);
USD_API bool UsdGeomStageHasAuthoredMetersPerUnit(const UsdStageWeakPtr& Stage);

struct UsdGeomLinearUnits
{
	static constexpr double centimeters = 0.01;
	static constexpr double meters = 1.0;
	static constexpr double millimeters = 0.001;
};

PXR_NAMESPACE_CLOSE_SCOPE
