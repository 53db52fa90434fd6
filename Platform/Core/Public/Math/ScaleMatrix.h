// TScaleMatrix: a matrix that scales each axis.
#pragma once

#include "Math/Matrix.h"

namespace UE::Math
{
	// Writes one uniform or three separate factors onto the first three diagonal entries; the
	// other entries keep what TMatrix's default constructor gives them.
	template <typename T>
	struct TScaleMatrix : public TMatrix<T>
	{
		explicit TScaleMatrix(T Scale) { this->M[0][0] = Scale; this->M[1][1] = Scale; this->M[2][2] = Scale; }
		explicit TScaleMatrix(const TVector<T>& Scale) { this->M[0][0] = Scale.X; this->M[1][1] = Scale.Y; this->M[2][2] = Scale.Z; }
		static TMatrix<T> Make(const TVector<T>& Scale) { return TScaleMatrix(Scale); }
	};
}

using FScaleMatrix = UE::Math::TScaleMatrix<double>;
