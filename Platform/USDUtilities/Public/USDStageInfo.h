// FUsdStageInfo: what a stage says about its space: its up axis and how many metres one unit is.
#pragma once

#include "CoreMinimal.h"
#include "pxr/usd/usd/common.h"

enum class EUsdUpAxis : uint8
{
	YAxis,
	ZAxis,
};

struct USDUTILITIES_API FUsdStageInfo
{
	EUsdUpAxis UpAxis = EUsdUpAxis::ZAxis;
	/** Metres per stage unit; never zero, negative or non-finite. */
	double MetersPerUnit = 0.01;

	FUsdStageInfo() = default;
	/** The stage's own up axis and metres per unit (USD's defaults where it authors none or nonsense). */
	explicit FUsdStageInfo(const pxr::UsdStageRefPtr& Stage);

	/** Engine units (centimetres) per stage unit. */
	double CentimetersPerUnit() const { return MetersPerUnit * 100.0; }
};
