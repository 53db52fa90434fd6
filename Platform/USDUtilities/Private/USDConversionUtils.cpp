#include "USDConversionUtils.h"

#include "pxr/usd/ar/resolver.h"
#include "pxr/usd/sdf/assetPath.h"

FString UsdUtils::GetResolvedAssetPath(const pxr::UsdAttribute& Attribute, pxr::UsdTimeCode TimeCode)
{
	pxr::SdfAssetPath AssetPath;
	if (!Attribute || !Attribute.Get(&AssetPath, TimeCode))
	{
		return FString();
	}
	// The attribute read resolves against the layer that authored the path, inside its package.
	return UsdToUnreal::ConvertString(AssetPath.GetResolvedPath());
}
