/*
 * Provides a fixed-size square matrix whose default value is the identity, with exact comparison
 * and text output. Elements lie in one block, reached by row and column or through a flat pointer.
 */
#pragma once

#include "pxr/base/gf/vec.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A square matrix of doubles stored row by row; GfMatrix2d and GfMatrix3d are its plain instances. */
template <size_t N>
class GfMatrixNd
{
public:
	GfMatrixNd() { SetDiagonal(1.0); }
	explicit GfMatrixNd(double Diagonal) { SetDiagonal(Diagonal); }

	/* Also clears everything off the diagonal, so earlier contents are lost. */
	GfMatrixNd& SetDiagonal(double Value)
	{
		for (size_t R = 0; R < N; ++R)
		{
			for (size_t C = 0; C < N; ++C)
			{
				Rows[R][C] = R == C ? Value : 0.0;
			}
		}
		return *this;
	}
	/* Returns a pointer to the row, so Matrix[R][C] works; neither index is checked. */
	double* operator[](size_t Row) { return Rows[Row]; }
	const double* operator[](size_t Row) const { return Rows[Row]; }
	double* data() { return &Rows[0][0]; }
	const double* data() const { return &Rows[0][0]; }
	bool operator==(const GfMatrixNd& Other) const
	{
		for (size_t R = 0; R < N; ++R)
		{
			for (size_t C = 0; C < N; ++C)
			{
				if (Rows[R][C] != Other.Rows[R][C])
				{
					return false;
				}
			}
		}
		return true;
	}
	bool operator!=(const GfMatrixNd& Other) const { return !(*this == Other); }

protected:
	double Rows[N][N];
};

/* The 2 by 2 identity prints as ((1, 0), (0, 1)). */
template <size_t N>
std::ostream& operator<<(std::ostream& Out, const GfMatrixNd<N>& Matrix)
{
	Out << '(';
	for (size_t R = 0; R < N; ++R)
	{
		Out << (R ? ", (" : "(");
		for (size_t C = 0; C < N; ++C)
		{
			Out << (C ? ", " : "") << Matrix[R][C];
		}
		Out << ')';
	}
	return Out << ')';
}

using GfMatrix2d = GfMatrixNd<2>;
using GfMatrix3d = GfMatrixNd<3>;

PXR_NAMESPACE_CLOSE_SCOPE
