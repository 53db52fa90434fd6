#pragma once

#include "pxr/base/vt/types.h"
#include "pxr/usd/usd/attribute.h"

PXR_NAMESPACE_OPEN_SCOPE

/** An attribute "primvars:<name>" with an interpolation and maybe an index array. */
class UsdGeomPrimvar
{
public:
	UsdGeomPrimvar() = default;
	USD_API explicit UsdGeomPrimvar(const UsdAttribute& InAttribute);

	explicit operator bool() const { return Attribute.IsValid() && IsPrimvar(Attribute); }
	const UsdAttribute& GetAttr() const { return Attribute; }
	USD_API TfToken GetPrimvarName() const;
	/** "constant", "uniform", "varying", "vertex" or "faceVarying"; "constant" when unauthored. */
	USD_API TfToken GetInterpolation() const;
	USD_API int GetElementSize() const;
	USD_API bool IsIndexed() const;
	USD_API bool GetIndices(VtIntArray* OutIndices, UsdTimeCode Time = UsdTimeCode::Default()) const;
	bool Get(VtValue* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const { return Attribute.Get(OutValue, Time); }
	template <class T>
	bool Get(T* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const
	{
		return Attribute.Get(OutValue, Time);
	}
	/** The values with the indices applied; false when an index is out of range. */
	USD_API bool ComputeFlattened(VtValue* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const;
	USD_API static bool IsPrimvar(const UsdAttribute& Attribute);

private:
	UsdAttribute Attribute;
};

PXR_NAMESPACE_CLOSE_SCOPE
