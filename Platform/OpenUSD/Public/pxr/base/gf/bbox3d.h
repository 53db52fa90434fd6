#pragma once

#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/range3d.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A box in its own space and the matrix that places it. */
class GfBBox3d
{
public:
	GfBBox3d() = default;
	explicit GfBBox3d(const GfRange3d& InBox) : Box(InBox) {}
	GfBBox3d(const GfRange3d& InBox, const GfMatrix4d& InMatrix) : Box(InBox), Matrix(InMatrix) {}

	const GfRange3d& GetRange() const { return Box; }
	const GfRange3d& GetBox() const { return Box; }
	const GfMatrix4d& GetMatrix() const { return Matrix; }
	/** The axis-aligned box around the placed box's corners; empty when the box is. */
	USD_API GfRange3d ComputeAlignedRange() const;
	GfRange3d ComputeAlignedBox() const { return ComputeAlignedRange(); }

private:
	GfRange3d Box;
	GfMatrix4d Matrix;
};

PXR_NAMESPACE_CLOSE_SCOPE
