#pragma once

#include "pxr/base/tf/token.h"

#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** The scalar kinds behind the value type names of both layer formats. */
enum class ESdfValueKind
{
	Bool, UChar, Int, UInt, Int64, UInt64, Half, Float, Double, TimeCode,
	String, Token, Asset,
	Matrix2d, Matrix3d, Matrix4d,
	Quatd, Quatf, Quath,
	Vec2d, Vec2f, Vec2h, Vec2i,
	Vec3d, Vec3f, Vec3h, Vec3i,
	Vec4d, Vec4f, Vec4h, Vec4i,
	Dictionary,
	Opaque,
	Invalid
};

/** The kind of a type name ("point3f" is Vec3f, "color4d" Vec4d); Invalid when unknown. */
USD_API ESdfValueKind Sdf_ValueKindOf(const std::string& ScalarTypeName);

PXR_NAMESPACE_CLOSE_SCOPE
