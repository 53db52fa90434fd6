// TScaleRotationTranslationMatrix: scale, then a rotator, then a translation.
#pragma once

#include "Math/RotationTranslationMatrix.h"

namespace UE::Math
{
	// Fills a matrix with the rotated axes, each multiplied by its own scale factor, plus the
	// origin.
	template <typename T>
	struct TScaleRotationTranslationMatrix : public TMatrix<T>
	{
		TScaleRotationTranslationMatrix(const TVector<T>& Scale, const TRotator<T>& Rot, const TVector<T>& Origin)
		{
			const TRotationTranslationMatrix<T> RotationPart(Rot, Origin);
			for (int32 Row = 0; Row < 3; ++Row)
			{
				// Scaling whole rows applies the scale before the rotation, along the local axes;
				// scaling columns would stretch along the world axes instead.
				for (int32 Col = 0; Col < 3; ++Col) { this->M[Row][Col] = RotationPart.M[Row][Col] * Scale[Row]; }
			}
			this->SetOrigin(Origin);
		}
	};
}

using FScaleRotationTranslationMatrix = UE::Math::TScaleRotationTranslationMatrix<double>;
