#pragma once

#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/path.h"
#include "pxr/usd/sdf/types.h"
#include "pxr/usd/sdf/valueTypeName.h"
#include "pxr/usd/usd/property.h"
#include "pxr/usd/usd/timeCode.h"

PXR_NAMESPACE_OPEN_SCOPE

/**
 * A typed value of a prim. Values are read at the default time: the strongest authored default,
 * an authored "None" blocks weaker ones, and the schema's fallback stands in when nothing is
 * authored. Asset paths come back with their resolved path filled in.
 */
class UsdAttribute : public UsdProperty
{
public:
	UsdAttribute() = default;
	USD_API UsdAttribute(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InName);

	USD_API bool Get(VtValue* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const;
	/** The value when it holds exactly T. */
	template <class T>
	bool Get(T* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const
	{
		VtValue Value;
		if (!Get(&Value, Time) || !Value.IsHolding<T>())
		{
			return false;
		}
		*OutValue = Value.UncheckedGet<T>();
		return true;
	}
	USD_API bool HasValue() const;
	USD_API bool HasAuthoredValue() const;
	bool HasAuthoredValueOpinion() const { return HasAuthoredValue(); }
	USD_API bool HasFallbackValue() const;
	USD_API SdfValueTypeName GetTypeName() const;
	USD_API SdfVariability GetVariability() const;
	size_t GetNumTimeSamples() const { return 0; }
	bool ValueMightBeTimeVarying() const { return false; }

	/** The connection targets, in the stage's namespace. */
	USD_API bool GetConnections(SdfPathVector* OutSources) const;
	USD_API bool HasAuthoredConnections() const;

	/** Writes the default value into the stage's edit target and recomposes. */
	USD_API bool Set(const VtValue& Value, UsdTimeCode Time = UsdTimeCode::Default()) const;
};

using UsdAttributeVector = std::vector<UsdAttribute>;

PXR_NAMESPACE_CLOSE_SCOPE
