/*
 * Holds common prim metadata names as ready-made tokens, reached through the UsdTokens macro, for
 * example UsdTokens->kind.
 */
#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

struct UsdTokens_Type
{
	const TfToken apiSchemas{"apiSchemas"};
	const TfToken kind{"kind"};
	const TfToken active{"active"};
	const TfToken instanceable{"instanceable"};
	const TfToken customData{"customData"};
	const TfToken assetInfo{"assetInfo"};
};

USD_API const UsdTokens_Type* Usd_GetTokens();

PXR_NAMESPACE_CLOSE_SCOPE

#define UsdTokens ::pxr::Usd_GetTokens()
