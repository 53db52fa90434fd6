/*
 * Describes one reference arc as a plain value: the asset, the prim in it, a time offset and
 * custom data, given at construction and then read or compared through const methods.
 * SdfReferenceListOp uses its equality to find items to delete or move.
 */
#pragma once

#include "pxr/base/vt/dictionary.h"
#include "pxr/usd/sdf/layerOffset.h"
#include "pxr/usd/sdf/path.h"

#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** A reference arc: a prim of another layer (or of this layer stack when the asset path is empty). */
class SdfReference
{
public:
	SdfReference(const std::string& InAssetPath = std::string(), const SdfPath& InPrimPath = SdfPath(),
		const SdfLayerOffset& InLayerOffset = SdfLayerOffset(), const VtDictionary& InCustomData = VtDictionary())
		: AssetPath(InAssetPath), PrimPath(InPrimPath), LayerOffset(InLayerOffset), CustomData(InCustomData)
	{
	}

	const std::string& GetAssetPath() const { return AssetPath; }
	const SdfPath& GetPrimPath() const { return PrimPath; }
	const SdfLayerOffset& GetLayerOffset() const { return LayerOffset; }
	const VtDictionary& GetCustomData() const { return CustomData; }
	bool IsInternal() const { return AssetPath.empty(); }

	bool operator==(const SdfReference& Other) const
	{
		/* Custom data takes part too. A list op that deletes a reference must therefore carry the
		   same custom data and offset, not just the same target. */
		return AssetPath == Other.AssetPath && PrimPath == Other.PrimPath && LayerOffset == Other.LayerOffset &&
			CustomData == Other.CustomData;
	}
	bool operator!=(const SdfReference& Other) const { return !(*this == Other); }

private:
	std::string AssetPath;
	SdfPath PrimPath;
	SdfLayerOffset LayerOffset;
	VtDictionary CustomData;
};

VT_TYPE_NAME(SdfReference, "SdfReference")

PXR_NAMESPACE_CLOSE_SCOPE
