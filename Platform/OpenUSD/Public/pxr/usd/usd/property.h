#pragma once

#include "pxr/usd/usd/object.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** An attribute or a relationship of a prim. */
class UsdProperty : public UsdObject
{
public:
	UsdProperty() = default;
	using UsdObject::UsdObject;

	/** The name without its namespace ("scale" of "xformOp:scale"). */
	USD_API TfToken GetBaseName() const;
	/** The namespace ("xformOp" of "xformOp:scale"), or empty. */
	USD_API TfToken GetNamespace() const;
	USD_API std::vector<std::string> SplitName() const;
	USD_API bool IsCustom() const;
	/** True when some layer has a spec for it (not only the schema's built-in definition). */
	USD_API bool IsAuthored() const;
	USD_API bool IsDefined() const;
};

PXR_NAMESPACE_CLOSE_SCOPE
