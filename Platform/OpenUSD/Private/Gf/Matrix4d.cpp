/*
 * Builds and applies 4x4 double matrices that act on row vectors, so translation sits in the last
 * row and the left factor of a product acts first. Rotations go from axis and angle to a
 * quaternion, then into the upper 3x3 block. One elimination routine yields both the inverse and
 * the determinant. The box code pushes corners through the point transform to get an axis-aligned
 * range.
 */
#include "pxr/base/gf/bbox3d.h"
#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/rotation.h"

#include <cmath>

PXR_NAMESPACE_OPEN_SCOPE

GfQuatd GfRotation::GetQuat() const
{
	const double Length = Axis.GetLength();
	// A near-zero axis has no usable direction, so it yields no rotation.
	if (Length < 1e-12)
	{
		return GfQuatd::GetIdentity();
	}
	const double HalfRadians = AngleDegrees * M_PI / 360.0;
	// Dividing by the length lets callers pass an unnormalized axis: 90 degrees about (0, 0, 2)
	// gives S = 0.7071 / 2, and the Z part comes out as 0.7071.
	const double S = std::sin(HalfRadians) / Length;
	return GfQuatd(std::cos(HalfRadians), Axis[0] * S, Axis[1] * S, Axis[2] * S);
}

GfMatrix4d& GfMatrix4d::SetScale(const GfVec3d& Scale)
{
	SetDiagonal(1.0);
	Rows[0][0] = Scale[0];
	Rows[1][1] = Scale[1];
	Rows[2][2] = Scale[2];
	return *this;
}

GfMatrix4d& GfMatrix4d::SetTranslate(const GfVec3d& Translation)
{
	SetDiagonal(1.0);
	Rows[3][0] = Translation[0];
	Rows[3][1] = Translation[1];
	Rows[3][2] = Translation[2];
	return *this;
}

GfMatrix4d& GfMatrix4d::SetRotate(const GfRotation& Rotation)
{
	return SetRotate(Rotation.GetQuat());
}

GfMatrix4d& GfMatrix4d::SetRotate(const GfQuatd& Quat)
{
	double W = Quat.GetReal();
	GfVec3d V = Quat.GetImaginary();
	const double Length = std::sqrt(W * W + V[0] * V[0] + V[1] * V[1] + V[2] * V[2]);
	SetDiagonal(1.0);
	if (Length < 1e-12)
	{
		return *this;
	}
	W /= Length;
	const double X = V[0] / Length, Y = V[1] / Length, Z = V[2] / Length;
	// Row-vector form: the transpose of the usual column-vector rotation matrix.
	Rows[0][0] = 1.0 - 2.0 * (Y * Y + Z * Z);
	// For 90 degrees about Z, W and Z are both 0.7071, so this entry is 1 and the point (1, 0, 0)
	// lands on (0, 1, 0).
	Rows[0][1] = 2.0 * (X * Y + Z * W);
	Rows[0][2] = 2.0 * (Z * X - Y * W);
	Rows[1][0] = 2.0 * (X * Y - Z * W);
	Rows[1][1] = 1.0 - 2.0 * (Z * Z + X * X);
	Rows[1][2] = 2.0 * (Y * Z + X * W);
	Rows[2][0] = 2.0 * (Z * X + Y * W);
	Rows[2][1] = 2.0 * (Y * Z - X * W);
	Rows[2][2] = 1.0 - 2.0 * (Y * Y + X * X);
	return *this;
}

GfMatrix4d GfMatrix4d::operator*(const GfMatrix4d& Other) const
{
	GfMatrix4d Out(0.0);
	for (size_t R = 0; R < 4; ++R)
	{
		for (size_t C = 0; C < 4; ++C)
		{
			double Sum = 0.0;
			for (size_t K = 0; K < 4; ++K)
			{
				Sum += Rows[R][K] * Other.Rows[K][C];
			}
			Out.Rows[R][C] = Sum;
		}
	}
	return Out;
}

double GfMatrix4d::GetDeterminant() const
{
	double Det = 0.0;
	GetInverse(&Det);
	return Det;
}

GfMatrix4d GfMatrix4d::GetInverse(double* OutDeterminant, double Epsilon) const
{
	// Gauss-Jordan elimination with partial pivoting.
	double A[4][8];
	for (size_t R = 0; R < 4; ++R)
	{
		for (size_t C = 0; C < 4; ++C)
		{
			A[R][C] = Rows[R][C];
			A[R][C + 4] = R == C ? 1.0 : 0.0;
		}
	}
	double Det = 1.0;
	for (size_t Col = 0; Col < 4; ++Col)
	{
		size_t Pivot = Col;
		for (size_t R = Col + 1; R < 4; ++R)
		{
			if (std::fabs(A[R][Col]) > std::fabs(A[Pivot][Col]))
			{
				Pivot = R;
			}
		}
		// Without a usable pivot the matrix counts as singular: the determinant is reported as 0
		// and the result carries FLT_MAX on its diagonal.
		if (std::fabs(A[Pivot][Col]) <= Epsilon || A[Pivot][Col] == 0.0 || !std::isfinite(A[Pivot][Col]))
		{
			if (OutDeterminant)
			{
				*OutDeterminant = 0.0;
			}
			return GfMatrix4d(FLT_MAX);
		}
		if (Pivot != Col)
		{
			for (size_t C = 0; C < 8; ++C)
			{
				std::swap(A[Pivot][C], A[Col][C]);
			}
			// A row swap flips the sign of the determinant; the product of the pivots supplies its
			// size.
			Det = -Det;
		}
		const double P = A[Col][Col];
		Det *= P;
		for (size_t C = 0; C < 8; ++C)
		{
			A[Col][C] /= P;
		}
		for (size_t R = 0; R < 4; ++R)
		{
			if (R != Col && A[R][Col] != 0.0)
			{
				// Copied first because the loop overwrites A[R][Col] when C reaches Col; P is held
				// for the same reason.
				const double F = A[R][Col];
				for (size_t C = 0; C < 8; ++C)
				{
					A[R][C] -= F * A[Col][C];
				}
			}
		}
	}
	GfMatrix4d Out;
	for (size_t R = 0; R < 4; ++R)
	{
		for (size_t C = 0; C < 4; ++C)
		{
			Out.Rows[R][C] = A[R][C + 4];
		}
	}
	if (OutDeterminant)
	{
		*OutDeterminant = Det;
	}
	return Out;
}

GfVec3d GfMatrix4d::Transform(const GfVec3d& P) const
{
	double Out[4];
	for (size_t C = 0; C < 4; ++C)
	{
		Out[C] = P[0] * Rows[0][C] + P[1] * Rows[1][C] + P[2] * Rows[2][C] + Rows[3][C];
	}
	// Affine matrices give 1 here; a zero is replaced by 1 to avoid dividing by it.
	const double W = Out[3] != 0.0 ? Out[3] : 1.0;
	return GfVec3d(Out[0] / W, Out[1] / W, Out[2] / W);
}

GfVec3d GfMatrix4d::TransformDir(const GfVec3d& D) const
{
	// Row 3 is left out, so translation does not affect a direction. The result is not
	// renormalized.
	return GfVec3d(D[0] * Rows[0][0] + D[1] * Rows[1][0] + D[2] * Rows[2][0],
		D[0] * Rows[0][1] + D[1] * Rows[1][1] + D[2] * Rows[2][1],
		D[0] * Rows[0][2] + D[1] * Rows[1][2] + D[2] * Rows[2][2]);
}

bool GfMatrix4d::IsIdentity(double Tolerance) const
{
	for (size_t R = 0; R < 4; ++R)
	{
		for (size_t C = 0; C < 4; ++C)
		{
			if (std::fabs(Rows[R][C] - (R == C ? 1.0 : 0.0)) > Tolerance)
			{
				return false;
			}
		}
	}
	return true;
}

GfRange3d GfBBox3d::ComputeAlignedRange() const
{
	// The corners of an inverted box would still union to a non-empty range, so emptiness is
	// handled first.
	if (Box.IsEmpty())
	{
		return GfRange3d();
	}
	GfRange3d Out;
	for (int Corner = 0; Corner < 8; ++Corner)
	{
		// Bits 0, 1 and 2 of Corner pick max or min on X, Y and Z: 5 means max X, min Y, max Z.
		// All eight are needed because a rotation can make any of them extreme.
		const GfVec3d Point((Corner & 1) ? Box.GetMax()[0] : Box.GetMin()[0],
			(Corner & 2) ? Box.GetMax()[1] : Box.GetMin()[1], (Corner & 4) ? Box.GetMax()[2] : Box.GetMin()[2]);
		Out.UnionWith(Matrix.Transform(Point));
	}
	return Out;
}

PXR_NAMESPACE_CLOSE_SCOPE
