// The ids of a mesh description's elements: vertices, vertex instances (a vertex's corner of one
// or more triangles, with its own normal and UVs), edges, triangles, polygons and polygon groups.
#pragma once

#include "CoreMinimal.h"

/** The most UV channels a mesh description carries. */
#define MAX_MESH_TEXTURE_COORDS_MD 8

/** An element's index in its container; INDEX_NONE when it names none. */
struct FElementID
{
	constexpr FElementID() = default;
	constexpr FElementID(int32 InIDValue) : IDValue(InIDValue) {}

	constexpr int32 GetValue() const { return IDValue; }
	constexpr operator int32() const { return IDValue; }
	static const FElementID Invalid;

protected:
	int32 IDValue = INDEX_NONE;
};

inline const FElementID FElementID::Invalid{INDEX_NONE};

#define UE_DECLARE_MESH_ELEMENT_ID(IDName) \
	struct IDName : public FElementID \
	{ \
		using FElementID::FElementID; \
		constexpr IDName() = default; \
		constexpr bool operator==(const IDName& Other) const { return IDValue == Other.IDValue; } \
		constexpr bool operator!=(const IDName& Other) const { return IDValue != Other.IDValue; } \
		constexpr bool operator==(int32 Other) const { return IDValue == Other; } \
		constexpr bool operator!=(int32 Other) const { return IDValue != Other; } \
		constexpr bool operator<(const IDName& Other) const { return IDValue < Other.IDValue; } \
		static const IDName Invalid; \
		friend uint32 GetTypeHash(const IDName& ID) { return (uint32)ID.IDValue; } \
	}; \
	inline const IDName IDName::Invalid{INDEX_NONE};

UE_DECLARE_MESH_ELEMENT_ID(FVertexID)
UE_DECLARE_MESH_ELEMENT_ID(FVertexInstanceID)
UE_DECLARE_MESH_ELEMENT_ID(FEdgeID)
UE_DECLARE_MESH_ELEMENT_ID(FTriangleID)
UE_DECLARE_MESH_ELEMENT_ID(FPolygonID)
UE_DECLARE_MESH_ELEMENT_ID(FPolygonGroupID)

#undef UE_DECLARE_MESH_ELEMENT_ID
