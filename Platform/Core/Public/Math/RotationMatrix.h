// TRotationMatrix: the matrix of a rotator, and matrices built from one or two axes.
#pragma once

#include "Math/RotationTranslationMatrix.h"

namespace UE::Math
{
	// Builds pure rotation matrices, either from a rotator through the base constructor with a
	// zero origin, or from one or two directions. The axis builders normalize the leading
	// direction, cross it with a second one to get a perpendicular axis, and cross again for the
	// third. The results go in as matrix rows, and the cross products keep the cyclic order X = Y
	// ^ Z, Y = Z ^ X, Z = X ^ Y, so swapping operands would mirror the matrix.
	template <typename T>
	struct TRotationMatrix : public TRotationTranslationMatrix<T>
	{
		explicit TRotationMatrix(const TRotator<T>& Rot) : TRotationTranslationMatrix<T>(Rot, TVector<T>::ZeroVector) {}
		static TMatrix<T> Make(const TRotator<T>& Rot) { return TRotationMatrix(Rot); }

		/** The X axis along XAxis; the others follow from the world up (or forward, when XAxis is nearly up). */
		static TMatrix<T> MakeFromX(const TVector<T>& XAxis)
		{
			const TVector<T> NewX = XAxis.GetSafeNormal();
			// World up is useless as a helper once NewX is within about 0.0001 of vertical,
			// because the cross product would shrink towards zero; world X takes over there.
			const TVector<T> UpVector = FMath::Abs(NewX.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 0, 1) : TVector<T>(1, 0, 0);
			const TVector<T> NewY = (UpVector ^ NewX).GetSafeNormal();
			// NewX and NewY are already unit length and perpendicular, so this product needs no
			// normalizing. For XAxis (1, 0, 0), NewY is (0, 1, 0) and NewZ is (0, 0, 1): the
			// identity.
			const TVector<T> NewZ = NewX ^ NewY;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		static TMatrix<T> MakeFromY(const TVector<T>& YAxis)
		{
			const TVector<T> NewY = YAxis.GetSafeNormal();
			const TVector<T> UpVector = FMath::Abs(NewY.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 0, 1) : TVector<T>(1, 0, 0);
			// The free axes follow from this cross order, not from the world axes: YAxis (0, 1, 0)
			// gives NewZ (-1, 0, 0) and NewX (0, 0, 1).
			const TVector<T> NewZ = (UpVector ^ NewY).GetSafeNormal();
			const TVector<T> NewX = NewY ^ NewZ;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		static TMatrix<T> MakeFromZ(const TVector<T>& ZAxis)
		{
			const TVector<T> NewZ = ZAxis.GetSafeNormal();
			const TVector<T> UpVector = FMath::Abs(NewZ.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 0, 1) : TVector<T>(1, 0, 0);
			// For ZAxis (0, 0, 1) the helper is world X, which gives NewX (0, -1, 0) and NewY (1,
			// 0, 0), so a vertical Z does not produce the identity.
			const TVector<T> NewX = (UpVector ^ NewZ).GetSafeNormal();
			const TVector<T> NewY = NewZ ^ NewX;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		/** X exactly along XAxis, Z as close to ZAxis as keeps the axes orthogonal. */
		static TMatrix<T> MakeFromXZ(const TVector<T>& XAxis, const TVector<T>& ZAxis)
		{
			const TVector<T> NewX = XAxis.GetSafeNormal();
			TVector<T> Norm = ZAxis.GetSafeNormal();
			// Parallel or opposite inputs span no plane, so the hint is replaced by a direction
			// away from NewX. With both inputs at (0, 0, 1), Norm becomes (1, 0, 0), and NewZ ends
			// up there too.
			if (FMath::IsNearlyEqual(FMath::Abs(NewX | Norm), (T)1)) { Norm = FMath::Abs(NewX.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 0, 1) : TVector<T>(1, 0, 0); }
			const TVector<T> NewY = (Norm ^ NewX).GetSafeNormal();
			const TVector<T> NewZ = NewX ^ NewY;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		static TMatrix<T> MakeFromXY(const TVector<T>& XAxis, const TVector<T>& YAxis)
		{
			const TVector<T> NewX = XAxis.GetSafeNormal();
			TVector<T> Norm = YAxis.GetSafeNormal();
			if (FMath::IsNearlyEqual(FMath::Abs(NewX | Norm), (T)1)) { Norm = FMath::Abs(NewX.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 1, 0) : TVector<T>(1, 0, 0); }
			// XAxis is kept exactly and YAxis only picks the plane: X (1, 0, 0) with Y (1, 1, 0)
			// gives NewZ (0, 0, 1), then NewY (0, 1, 0).
			const TVector<T> NewZ = (NewX ^ Norm).GetSafeNormal();
			const TVector<T> NewY = NewZ ^ NewX;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		static TMatrix<T> MakeFromZX(const TVector<T>& ZAxis, const TVector<T>& XAxis)
		{
			const TVector<T> NewZ = ZAxis.GetSafeNormal();
			TVector<T> Norm = XAxis.GetSafeNormal();
			if (FMath::IsNearlyEqual(FMath::Abs(NewZ | Norm), (T)1)) { Norm = FMath::Abs(NewZ.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(1, 0, 0) : TVector<T>(0, 1, 0); }
			// Z leads here, so XAxis is the one that gets bent to a right angle.
			const TVector<T> NewY = (NewZ ^ Norm).GetSafeNormal();
			const TVector<T> NewX = NewY ^ NewZ;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
		static TMatrix<T> MakeFromZY(const TVector<T>& ZAxis, const TVector<T>& YAxis)
		{
			const TVector<T> NewZ = ZAxis.GetSafeNormal();
			TVector<T> Norm = YAxis.GetSafeNormal();
			if (FMath::IsNearlyEqual(FMath::Abs(NewZ | Norm), (T)1)) { Norm = FMath::Abs(NewZ.Z) < (T)(1 - UE_KINDA_SMALL_NUMBER) ? TVector<T>(0, 1, 0) : TVector<T>(1, 0, 0); }
			const TVector<T> NewX = (Norm ^ NewZ).GetSafeNormal();
			const TVector<T> NewY = NewZ ^ NewX;
			return TMatrix<T>(NewX, NewY, NewZ, TVector<T>::ZeroVector);
		}
	};
}

using FRotationMatrix = UE::Math::TRotationMatrix<double>;
using FRotationMatrix44f = UE::Math::TRotationMatrix<float>;
