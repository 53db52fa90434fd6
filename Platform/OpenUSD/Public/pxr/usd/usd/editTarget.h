/*
 * Pairs a layer with a time offset to say where a stage's edits go. UsdEditContext puts one in
 * force for a scope and then restores the previous one.
 */
#pragma once

#include "pxr/usd/sdf/layer.h"
#include "pxr/usd/sdf/layerOffset.h"

PXR_NAMESPACE_OPEN_SCOPE

/** The layer that edits of a stage go to. */
class UsdEditTarget
{
public:
	UsdEditTarget() = default;
	UsdEditTarget(const SdfLayerHandle& InLayer, const SdfLayerOffset& InOffset = SdfLayerOffset())
		: Layer(InLayer), Offset(InOffset)
	{
	}

	const SdfLayerHandle& GetLayer() const { return Layer; }
	const SdfLayerOffset& GetLayerOffset() const { return Offset; }
	/* The layer alone decides validity; the offset plays no part. */
	bool IsValid() const { return Layer != nullptr; }
	bool operator==(const UsdEditTarget& Other) const { return Layer == Other.Layer && Offset == Other.Offset; }

private:
	SdfLayerHandle Layer;
	SdfLayerOffset Offset;
};

PXR_NAMESPACE_CLOSE_SCOPE
