#pragma once

#include "pxr/base/tf/token.h"
#include "pxr/base/vt/dictionary.h"
#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/path.h"
#include "pxr/usd/usd/common.h"

#include <memory>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

class UsdPrim;

/**
 * A handle to a prim or a property of a stage: the stage and a path. It stays safe to use
 * after the stage recomposes or is closed (it then reads as invalid).
 */
class UsdObject
{
public:
	UsdObject() = default;

	USD_API bool IsValid() const;
	explicit operator bool() const { return IsValid(); }
	/** The prim's path, or the property's path ("/World.xformOp:scale"). */
	USD_API SdfPath GetPath() const;
	const SdfPath& GetPrimPath() const { return PrimPath; }
	/** The prim or property name. */
	USD_API TfToken GetName() const;
	USD_API UsdPrim GetPrim() const;
	USD_API UsdStageWeakPtr GetStage() const;

	/** The strongest opinion of a metadata field; dictionaries are merged over all opinions. */
	USD_API bool GetMetadata(const TfToken& Key, VtValue* OutValue) const;
	template <class T>
	bool GetMetadata(const TfToken& Key, T* OutValue) const
	{
		VtValue Value;
		if (!GetMetadata(Key, &Value) || !Value.IsHolding<T>())
		{
			return false;
		}
		*OutValue = Value.UncheckedGet<T>();
		return true;
	}
	USD_API bool HasMetadata(const TfToken& Key) const;
	USD_API bool HasAuthoredMetadata(const TfToken& Key) const;
	/** Writes a metadata field into the stage's edit target and recomposes. */
	USD_API bool SetMetadata(const TfToken& Key, const VtValue& Value) const;

	USD_API VtDictionary GetCustomData() const;
	USD_API VtValue GetCustomDataByKey(const TfToken& KeyPath) const;
	USD_API bool HasCustomData() const;
	USD_API VtDictionary GetAssetInfo() const;
	USD_API VtValue GetAssetInfoByKey(const TfToken& KeyPath) const;
	USD_API std::string GetDocumentation() const;

	bool operator==(const UsdObject& Other) const
	{
		return Core == Other.Core && PrimPath == Other.PrimPath && PropertyName == Other.PropertyName;
	}
	bool operator!=(const UsdObject& Other) const { return !(*this == Other); }

	USD_API UsdObject(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InPropertyName);
	/** The composed prim data, or null when the prim is gone. */
	USD_API const Usd_PrimData* Usd_GetPrimData() const;
	const std::shared_ptr<Usd_StageCore>& Usd_GetCore() const { return Core; }

protected:
	std::shared_ptr<Usd_StageCore> Core;
	SdfPath PrimPath;
	TfToken PropertyName;
	// For a property handle: the kind it must be (Unknown: attribute or relationship).
	int ExpectedPropertyType = 0;
	mutable const Usd_PrimData* CachedData = nullptr;
	mutable uint64_t CachedGeneration = 0;
};

PXR_NAMESPACE_CLOSE_SCOPE
