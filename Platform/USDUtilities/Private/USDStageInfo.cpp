#include "USDStageInfo.h"

#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdGeom/metrics.h"
#include "pxr/usd/usdGeom/tokens.h"

#include <cmath>

FUsdStageInfo::FUsdStageInfo(const pxr::UsdStageRefPtr& Stage)
{
	if (!Stage)
	{
		return;
	}
	UpAxis = pxr::UsdGeomGetStageUpAxis(Stage) == UsdGeomTokens->z ? EUsdUpAxis::ZAxis : EUsdUpAxis::YAxis;
	const double Authored = pxr::UsdGeomGetStageMetersPerUnit(Stage);
	// A unit of zero, below zero or not finite would scale geometry into nothing or NaN.
	MetersPerUnit = std::isfinite(Authored) && Authored > 0.0 ? Authored : pxr::UsdGeomLinearUnits::centimeters;
}
