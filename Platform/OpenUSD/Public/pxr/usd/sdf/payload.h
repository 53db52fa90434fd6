/*
 * Describes one payload arc as a plain value: the asset, the prim in it and a time offset, given
 * at construction and then read or compared through const methods. SdfPayloadListOp relies on its
 * equality to find items to delete or move.
 */
#pragma once

#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/path.h"

#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** A payload arc: like a reference, loaded on demand in OpenUSD; this reader always loads it. */
class SdfPayload
{
public:
	SdfPayload(const std::string& InAssetPath = std::string(), const SdfPath& InPrimPath = SdfPath(),
		const SdfLayerOffset& InLayerOffset = SdfLayerOffset())
		: AssetPath(InAssetPath), PrimPath(InPrimPath), LayerOffset(InLayerOffset)
	{
	}

	const std::string& GetAssetPath() const { return AssetPath; }
	const SdfPath& GetPrimPath() const { return PrimPath; }
	const SdfLayerOffset& GetLayerOffset() const { return LayerOffset; }

	bool operator==(const SdfPayload& Other) const
	{
		/* All three parts count, so the same target with another layer offset is a separate list
		   item. */
		return AssetPath == Other.AssetPath && PrimPath == Other.PrimPath && LayerOffset == Other.LayerOffset;
	}
	bool operator!=(const SdfPayload& Other) const { return !(*this == Other); }

private:
	std::string AssetPath;
	SdfPath PrimPath;
	SdfLayerOffset LayerOffset;
};

VT_TYPE_NAME(SdfPayload, "SdfPayload")

PXR_NAMESPACE_CLOSE_SCOPE
