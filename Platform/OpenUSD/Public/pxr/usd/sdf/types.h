#pragma once

#include "pxr/base/vt/value.h"
#include "pxr/usd/sdf/path.h"

#include <map>
#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** How a prim spec is declared: "def", "over" or "class". */
enum SdfSpecifier
{
	SdfSpecifierDef = 0,
	SdfSpecifierOver = 1,
	SdfSpecifierClass = 2,
	SdfNumSpecifiers
};

/** What a spec in a layer is. The numbers are those the binary layer stores. */
enum SdfSpecType
{
	SdfSpecTypeUnknown = 0,
	SdfSpecTypeAttribute = 1,
	SdfSpecTypeConnection = 2,
	SdfSpecTypeExpression = 3,
	SdfSpecTypeMapper = 4,
	SdfSpecTypeMapperArg = 5,
	SdfSpecTypePrim = 6,
	SdfSpecTypePseudoRoot = 7,
	SdfSpecTypeRelationship = 8,
	SdfSpecTypeRelationshipTarget = 9,
	SdfSpecTypeVariant = 10,
	SdfSpecTypeVariantSet = 11,
	SdfNumSpecTypes
};

enum SdfVariability
{
	SdfVariabilityVarying = 0,
	SdfVariabilityUniform = 1,
	SdfNumVariabilities
};

enum SdfPermission
{
	SdfPermissionPublic = 0,
	SdfPermissionPrivate = 1,
	SdfNumPermissions
};

/** An authored "None": the attribute has no value here, whatever weaker layers say. */
struct SdfValueBlock
{
	bool operator==(const SdfValueBlock&) const { return true; }
	bool operator!=(const SdfValueBlock&) const { return false; }
};

/** Variant set name to selected variant name. */
using SdfVariantSelectionMap = std::map<std::string, std::string>;
using SdfTokenVector = std::vector<TfToken>;
using SdfStringVector = std::vector<std::string>;
using SdfDoubleVector = std::vector<double>;

/** A time code value (a double that the layer marks as a time). */
class SdfTimeCode
{
public:
	SdfTimeCode(double InTime = 0.0) : Time(InTime) {}
	double GetValue() const { return Time; }
	bool operator==(const SdfTimeCode& Other) const { return Time == Other.Time; }
	bool operator!=(const SdfTimeCode& Other) const { return Time != Other.Time; }

private:
	double Time;
};

VT_TYPE_NAME(SdfSpecifier, "SdfSpecifier")
VT_TYPE_NAME(SdfVariability, "SdfVariability")
VT_TYPE_NAME(SdfPermission, "SdfPermission")
VT_TYPE_NAME(SdfValueBlock, "SdfValueBlock")
VT_TYPE_NAME(SdfVariantSelectionMap, "SdfVariantSelectionMap")
VT_TYPE_NAME(SdfTokenVector, "vector<TfToken>")
VT_TYPE_NAME(SdfStringVector, "vector<string>")
VT_TYPE_NAME(SdfDoubleVector, "vector<double>")
VT_TYPE_NAME(SdfPathVector, "SdfPathVector")
VT_TYPE_NAME(SdfPath, "SdfPath")
VT_TYPE_NAME(SdfTimeCode, "SdfTimeCode")

PXR_NAMESPACE_CLOSE_SCOPE
