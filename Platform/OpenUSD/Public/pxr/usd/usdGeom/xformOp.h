#pragma once

#include "pxr/base/gf/matrix4d.h"
#include "pxr/usd/usd/attribute.h"

PXR_NAMESPACE_OPEN_SCOPE

/** One transform operation: an attribute named "xformOp:<type>[:suffix]", maybe inverted. */
class UsdGeomXformOp
{
public:
	enum Type
	{
		TypeInvalid,
		TypeTranslate,
		TypeScale,
		TypeRotateX,
		TypeRotateY,
		TypeRotateZ,
		TypeRotateXYZ,
		TypeRotateXZY,
		TypeRotateYXZ,
		TypeRotateYZX,
		TypeRotateZXY,
		TypeRotateZYX,
		TypeOrient,
		TypeTransform
	};
	enum Precision
	{
		PrecisionDouble,
		PrecisionFloat,
		PrecisionHalf
	};

	UsdGeomXformOp() = default;
	USD_API explicit UsdGeomXformOp(const UsdAttribute& InAttribute, bool bInInverse = false);

	explicit operator bool() const { return OpType != TypeInvalid && Attribute.IsValid(); }
	const UsdAttribute& GetAttr() const { return Attribute; }
	TfToken GetName() const { return Attribute.GetName(); }
	/** The name as xformOpOrder lists it ("!invert!xformOp:translate:pivot" for an inverted op). */
	USD_API TfToken GetOpName() const;
	Type GetOpType() const { return OpType; }
	USD_API Precision GetPrecision() const;
	bool IsInverseOp() const { return bInverse; }
	bool Get(VtValue* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const { return Attribute.Get(OutValue, Time); }
	template <class T>
	bool Get(T* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const
	{
		return Attribute.Get(OutValue, Time);
	}
	/** The op's matrix (inverted for an inverse op); identity when its value cannot be read. */
	USD_API GfMatrix4d GetOpTransform(UsdTimeCode Time = UsdTimeCode::Default()) const;
	USD_API static GfMatrix4d GetOpTransform(Type OpType, const VtValue& Value, bool bInverse = false);
	USD_API static Type GetOpTypeEnum(const TfToken& OpTypeToken);
	USD_API static bool IsXformOp(const TfToken& AttributeName);

private:
	UsdAttribute Attribute;
	Type OpType = TypeInvalid;
	bool bInverse = false;
};

PXR_NAMESPACE_CLOSE_SCOPE
