/*
 * Wraps a value type's name and converts between its scalar and array forms purely by the text of
 * the name, with a trailing "[]" marking an array.
 */
#pragma once

#include "pxr/base/tf/token.h"

PXR_NAMESPACE_OPEN_SCOPE

/** An attribute's value type as layers name it: "float3", "point3f[]", "token", "asset". */
class SdfValueTypeName
{
public:
	SdfValueTypeName() = default;
	explicit SdfValueTypeName(const TfToken& InName) : Name(InName) {}

	const TfToken& GetAsToken() const { return Name; }
	/* The name must be longer than the suffix, so a bare "[]" is not an array. */
	bool IsArray() const { return Name.size() > 2 && Name.GetString().compare(Name.size() - 2, 2, "[]") == 0; }
	SdfValueTypeName GetScalarType() const
	{
		/* "float3[]" has 8 characters, so the first 6 are kept, giving "float3"; a scalar type
		   returns itself. */
		return IsArray() ? SdfValueTypeName(TfToken(Name.GetString().substr(0, Name.size() - 2))) : *this;
	}
	SdfValueTypeName GetArrayType() const { return IsArray() ? *this : SdfValueTypeName(TfToken(Name.GetString() + "[]")); }
	explicit operator bool() const { return !Name.IsEmpty(); }
	bool operator==(const SdfValueTypeName& Other) const { return Name == Other.Name; }
	bool operator!=(const SdfValueTypeName& Other) const { return Name != Other.Name; }
	bool operator==(const std::string& Other) const { return Name == Other; }

private:
	TfToken Name;
};

PXR_NAMESPACE_CLOSE_SCOPE
