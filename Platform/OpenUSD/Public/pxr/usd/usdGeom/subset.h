#pragma once

#include "pxr/usd/usdGeom/imageable.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/** A named subset of a mesh's faces, a child prim of the mesh (materials per face group). */
class UsdGeomSubset : public UsdTyped
{
public:
	using UsdTyped::UsdTyped;
	USD_TYPED_SCHEMA(UsdGeomSubset, "GeomSubset")

	UsdAttribute GetElementTypeAttr() const { return Attr("elementType"); }
	UsdAttribute GetIndicesAttr() const { return Attr("indices"); }
	UsdAttribute GetFamilyNameAttr() const { return Attr("familyName"); }

	/** Every subset child of the geometry, in namespace order. */
	USD_API static std::vector<UsdGeomSubset> GetAllGeomSubsets(const UsdGeomImageable& Geom);
	USD_API static std::vector<UsdGeomSubset> GetGeomSubsets(const UsdGeomImageable& Geom, const TfToken& ElementType = TfToken(),
		const TfToken& FamilyName = TfToken());
};

PXR_NAMESPACE_CLOSE_SCOPE
