#pragma once

#include "pxr/base/gf/matrix.h"
#include "pxr/base/gf/rotation.h"

PXR_NAMESPACE_OPEN_SCOPE

/**
 * A 4x4 transform in the row-vector convention: a point p is transformed as p * M, the
 * translation sits in the last row, and in A * B the matrix A applies first.
 */
class GfMatrix4d : public GfMatrixNd<4>
{
public:
	GfMatrix4d() = default;
	explicit GfMatrix4d(double Diagonal) : GfMatrixNd<4>(Diagonal) {}
	GfMatrix4d(const GfMatrixNd<4>& Other) : GfMatrixNd<4>(Other) {}

	GfMatrix4d& SetIdentity() { SetDiagonal(1.0); return *this; }
	USD_API GfMatrix4d& SetScale(const GfVec3d& Scale);
	USD_API GfMatrix4d& SetTranslate(const GfVec3d& Translation);
	USD_API GfMatrix4d& SetRotate(const GfRotation& Rotation);
	USD_API GfMatrix4d& SetRotate(const GfQuatd& Quat);

	USD_API GfMatrix4d operator*(const GfMatrix4d& Other) const;
	GfMatrix4d& operator*=(const GfMatrix4d& Other) { return *this = *this * Other; }
	USD_API double GetDeterminant() const;
	/** The inverse; a singular matrix gives a scaled identity (as OpenUSD's does) and *OutDeterminant 0. */
	USD_API GfMatrix4d GetInverse(double* OutDeterminant = nullptr, double Epsilon = 0.0) const;
	/** Transforms a point (with the translation, divided by w). */
	USD_API GfVec3d Transform(const GfVec3d& Point) const;
	/** Transforms a direction (without the translation). */
	USD_API GfVec3d TransformDir(const GfVec3d& Direction) const;
	GfVec3d ExtractTranslation() const { return GfVec3d(Rows[3][0], Rows[3][1], Rows[3][2]); }
	USD_API bool IsIdentity(double Tolerance = 0.0) const;
};

PXR_NAMESPACE_CLOSE_SCOPE
