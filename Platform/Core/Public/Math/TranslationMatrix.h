// TTranslationMatrix: a matrix that moves by a delta.
#pragma once

#include "Math/Matrix.h"

namespace UE::Math
{
	template <typename T>
	struct TTranslationMatrix : public TMatrix<T>
	{
		explicit TTranslationMatrix(const TVector<T>& Delta) { this->SetOrigin(Delta); }
		static TMatrix<T> Make(const TVector<T>& Delta) { return TTranslationMatrix(Delta); }
	};
}

using FTranslationMatrix = UE::Math::TTranslationMatrix<double>;
