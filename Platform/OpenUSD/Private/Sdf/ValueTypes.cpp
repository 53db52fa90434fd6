/*
 * Turns a scalar type name into its value kind through one fixed table. Names that differ only in
 * role share a kind: "point3f", "normal3f" and "color3f" give Vec3f, so the role cannot be
 * recovered from the result.
 */
#include "Sdf/ValueTypes.h"

#include <unordered_map>

PXR_NAMESPACE_OPEN_SCOPE

ESdfValueKind Sdf_ValueKindOf(const std::string& Name)
{
	using K = ESdfValueKind;
	// Built once, on the first call, and only read after that, so calls from several threads need
	// no lock.
	static const std::unordered_map<std::string, ESdfValueKind> Kinds = {
		{"bool", K::Bool}, {"uchar", K::UChar}, {"int", K::Int}, {"uint", K::UInt}, {"int64", K::Int64},
		{"uint64", K::UInt64}, {"half", K::Half}, {"float", K::Float}, {"double", K::Double},
		{"timecode", K::TimeCode}, {"string", K::String}, {"token", K::Token}, {"asset", K::Asset},
		{"matrix2d", K::Matrix2d}, {"matrix3d", K::Matrix3d}, {"matrix4d", K::Matrix4d}, {"frame4d", K::Matrix4d},
		{"quatd", K::Quatd}, {"quatf", K::Quatf}, {"quath", K::Quath},
		{"double2", K::Vec2d}, {"float2", K::Vec2f}, {"half2", K::Vec2h}, {"int2", K::Vec2i},
		{"double3", K::Vec3d}, {"float3", K::Vec3f}, {"half3", K::Vec3h}, {"int3", K::Vec3i},
		{"double4", K::Vec4d}, {"float4", K::Vec4f}, {"half4", K::Vec4h}, {"int4", K::Vec4i},
		{"point3d", K::Vec3d}, {"point3f", K::Vec3f}, {"point3h", K::Vec3h},
		{"normal3d", K::Vec3d}, {"normal3f", K::Vec3f}, {"normal3h", K::Vec3h},
		{"vector3d", K::Vec3d}, {"vector3f", K::Vec3f}, {"vector3h", K::Vec3h},
		{"color3d", K::Vec3d}, {"color3f", K::Vec3f}, {"color3h", K::Vec3h},
		{"color4d", K::Vec4d}, {"color4f", K::Vec4f}, {"color4h", K::Vec4h},
		{"texCoord2d", K::Vec2d}, {"texCoord2f", K::Vec2f}, {"texCoord2h", K::Vec2h},
		{"texCoord3d", K::Vec3d}, {"texCoord3f", K::Vec3f}, {"texCoord3h", K::Vec3h},
		{"dictionary", K::Dictionary}, {"opaque", K::Opaque}, {"group", K::Opaque},
	};
	// The match is exact and case-sensitive: "Float3" or "float3[]" gives Invalid, so an array
	// suffix has to be gone before the call.
	const auto Found = Kinds.find(Name);
	return Found == Kinds.end() ? K::Invalid : Found->second;
}

PXR_NAMESPACE_CLOSE_SCOPE
