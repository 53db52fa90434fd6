// TQuatRotationTranslationMatrix: the matrix of a quaternion followed by a translation.
#pragma once

#include "Math/Matrix.h"

namespace UE::Math
{
	// Expands a quaternion into a 4x4 matrix whose first three rows are the rotated X, Y and Z
	// axes and whose last row is the translation. The rotation-only type runs the same constructor
	// with a zero origin. Both Make functions return a plain TMatrix, since the derived types add
	// no data of their own.
	template <typename T>
	struct TQuatRotationTranslationMatrix : public TMatrix<T>
	{
		TQuatRotationTranslationMatrix(const TQuat<T>& Q, const TVector<T>& Origin)
		{
			// These products give a pure rotation only for a unit quaternion; nothing is
			// normalized here. For 90 degrees of yaw, Z = W = 0.7071, so ZZ = WZ = 1 and the first
			// row comes out as (0, 1, 0).
			const T X2 = Q.X + Q.X, Y2 = Q.Y + Q.Y, Z2 = Q.Z + Q.Z;
			const T XX = Q.X * X2, XY = Q.X * Y2, XZ = Q.X * Z2;
			const T YY = Q.Y * Y2, YZ = Q.Y * Z2, ZZ = Q.Z * Z2;
			const T WX = Q.W * X2, WY = Q.W * Y2, WZ = Q.W * Z2;
			T (&M)[4][4] = this->M;
			M[0][0] = (T)1 - (YY + ZZ); M[0][1] = XY + WZ; M[0][2] = XZ - WY; M[0][3] = 0;
			M[1][0] = XY - WZ; M[1][1] = (T)1 - (XX + ZZ); M[1][2] = YZ + WX; M[1][3] = 0;
			M[2][0] = XZ + WY; M[2][1] = YZ - WX; M[2][2] = (T)1 - (XX + YY); M[2][3] = 0;
			M[3][0] = Origin.X; M[3][1] = Origin.Y; M[3][2] = Origin.Z; M[3][3] = 1;
		}
		static TMatrix<T> Make(const TQuat<T>& Q, const TVector<T>& Origin) { return TQuatRotationTranslationMatrix(Q, Origin); }
	};

	template <typename T>
	struct TQuatRotationMatrix : public TQuatRotationTranslationMatrix<T>
	{
		explicit TQuatRotationMatrix(const TQuat<T>& Q) : TQuatRotationTranslationMatrix<T>(Q, TVector<T>::ZeroVector) {}
		static TMatrix<T> Make(const TQuat<T>& Q) { return TQuatRotationMatrix(Q); }
	};
}

using FQuatRotationTranslationMatrix = UE::Math::TQuatRotationTranslationMatrix<double>;
using FQuatRotationMatrix = UE::Math::TQuatRotationMatrix<double>;
