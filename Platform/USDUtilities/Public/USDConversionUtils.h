// UsdUtils: helpers over USD prims and attributes that the engine's USD modules share.
#pragma once

#include "CoreMinimal.h"
#include "USDStageInfo.h"
#include "USDTypesConversion.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/timeCode.h"

namespace UsdUtils
{
	/**
	 * Where an asset-valued attribute's file is: the resolver's answer for it (a file path, or an
	 * entry of the attribute's package as "pkg.usdz[textures/a.png]"); empty when the attribute
	 * holds no asset path or the resolver found nothing (absolute paths, "..", other packages).
	 */
	USDUTILITIES_API FString GetResolvedAssetPath(const pxr::UsdAttribute& Attribute, pxr::UsdTimeCode TimeCode = pxr::UsdTimeCode::Default());
}
