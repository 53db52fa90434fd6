/*
 * Wraps shading attributes as inputs or outputs, told apart by the prefix of the attribute's name.
 * The wrappers hold just the attribute and pass name, prim and value queries on to it.
 * Construction does not check the prefix, so test the wrapper as a bool before relying on it.
 */
#pragma once

#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/prim.h"
#include "pxr/usd/usdShade/tokens.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A shading input: an attribute "inputs:<name>". */
class UsdShadeInput
{
public:
	UsdShadeInput() = default;
	explicit UsdShadeInput(const UsdAttribute& InAttribute) : Attribute(InAttribute) {}

	/* Goes through the static test, so a default-constructed input, whose attribute is not valid,
	   gives false. */
	explicit operator bool() const { return IsInput(Attribute); }
	const UsdAttribute& GetAttr() const { return Attribute; }
	UsdPrim GetPrim() const { return Attribute.GetPrim(); }
	/* Keeps the prefix: "inputs:roughness" here is "roughness" from GetBaseName. */
	TfToken GetFullName() const { return Attribute.GetName(); }
	/** The name without "inputs:". */
	USD_API TfToken GetBaseName() const;
	SdfValueTypeName GetTypeName() const { return Attribute.GetTypeName(); }
	/* Chosen over the template for a VtValue pointer, for callers that do not know the type
	   beforehand. */
	bool Get(VtValue* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const { return Attribute.Get(OutValue, Time); }
	template <class T>
	bool Get(T* OutValue, UsdTimeCode Time = UsdTimeCode::Default()) const
	{
		return Attribute.Get(OutValue, Time);
	}
	USD_API bool HasConnectedSource() const;
	/** A valid attribute whose name starts with "inputs:". */
	USD_API static bool IsInput(const UsdAttribute& Attribute);

private:
	UsdAttribute Attribute;
};

/** A shading output: an attribute "outputs:<name>". */
class UsdShadeOutput
{
public:
	UsdShadeOutput() = default;
	explicit UsdShadeOutput(const UsdAttribute& InAttribute) : Attribute(InAttribute) {}

	/* False for an attribute named "inputs:...", even though the constructor accepts it. */
	explicit operator bool() const { return IsOutput(Attribute); }
	const UsdAttribute& GetAttr() const { return Attribute; }
	UsdPrim GetPrim() const { return Attribute.GetPrim(); }
	TfToken GetFullName() const { return Attribute.GetName(); }
	USD_API TfToken GetBaseName() const;
	USD_API bool HasConnectedSource() const;
	USD_API static bool IsOutput(const UsdAttribute& Attribute);

private:
	UsdAttribute Attribute;
};

PXR_NAMESPACE_CLOSE_SCOPE
