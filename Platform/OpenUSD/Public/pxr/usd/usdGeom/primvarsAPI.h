#pragma once

#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usdGeom/primvar.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** The primvars of a prim. */
class UsdGeomPrimvarsAPI : public UsdSchemaBase
{
public:
	using UsdSchemaBase::UsdSchemaBase;

	/** "st" gives the attribute "primvars:st". */
	USD_API UsdGeomPrimvar GetPrimvar(const TfToken& Name) const;
	USD_API bool HasPrimvar(const TfToken& Name) const;
	USD_API std::vector<UsdGeomPrimvar> GetPrimvars() const;
};

PXR_NAMESPACE_CLOSE_SCOPE
