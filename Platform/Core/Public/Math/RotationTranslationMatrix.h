// TRotationTranslationMatrix: the matrix of a rotator followed by a translation.
#pragma once

#include "Math/Matrix.h"

namespace UE::Math
{
	// Writes a rotator's three angles and an origin straight into a 4x4 matrix, without going
	// through a quaternion. The first three rows are the rotated X, Y and Z axes, and the last row
	// is the origin.
	template <typename T>
	struct TRotationTranslationMatrix : public TMatrix<T>
	{
		TRotationTranslationMatrix(const TRotator<T>& Rot, const TVector<T>& Origin)
		{
			T SP, CP, SY, CY, SR, CR;
			FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(Rot.Pitch));
			FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(Rot.Yaw));
			FMath::SinCos(&SR, &CR, FMath::DegreesToRadians(Rot.Roll));
			T (&M)[4][4] = this->M;
			// Row 0 equals TRotator::Vector() and does not depend on roll, since roll turns about
			// this very axis. Yaw 90 with no pitch gives (0, 1, 0).
			M[0][0] = CP * CY;
			M[0][1] = CP * SY;
			M[0][2] = SP;
			M[0][3] = 0;
			M[1][0] = SR * SP * CY - CR * SY;
			M[1][1] = SR * SP * SY + CR * CY;
			M[1][2] = -SR * CP;
			M[1][3] = 0;
			M[2][0] = -(CR * SP * CY + SR * SY);
			M[2][1] = CY * SR - CR * SP * SY;
			M[2][2] = CR * CP;
			M[2][3] = 0;
			M[3][0] = Origin.X;
			M[3][1] = Origin.Y;
			M[3][2] = Origin.Z;
			M[3][3] = 1;
		}
		static TMatrix<T> Make(const TRotator<T>& Rot, const TVector<T>& Origin) { return TRotationTranslationMatrix(Rot, Origin); }
	};
}

using FRotationTranslationMatrix = UE::Math::TRotationTranslationMatrix<double>;
using FRotationTranslationMatrix44f = UE::Math::TRotationTranslationMatrix<float>;
