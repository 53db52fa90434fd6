// TMatrix: a 4x4 matrix for row vectors (FMatrix in double): v' = v * M, rows 0-2 are the scaled axes
// and row 3 the origin, so A * B applies A first, then B.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/Axis.h"
#include "Math/MathFwd.h"
#include "Math/Plane.h"
#include "Math/Quat.h"
#include "Math/Rotator.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector4.h"

namespace UE::Math
{
	// Holds a 4x4 transform with the arithmetic to build, combine, take apart and invert it, and
	// turns its axes into angles or a quaternion. Points go through TransformPosition and
	// directions through TransformVector; both end in TransformFVector4 and differ only in the W
	// they pass. The inverse transforms work out the whole inverse on each call, by way of
	// Determinant and InverseWithDeterminant. ToQuat needs unit axes, so scale has to come off
	// first with RemoveScaling or ExtractScaling. The matrix constructor of TQuat is defined at
	// the end, where both types are complete.
	template <typename T>
	struct TMatrix
	{
		static_assert(std::is_floating_point_v<T>, "TMatrix holds float or double");
		using FReal = T;

		// These initialisers apply before a constructor body runs, so a constructor that writes
		// only some entries leaves the identity's values in the rest.
		T M[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

		static const TMatrix Identity;

		/** The identity. */
		constexpr TMatrix() = default;
		/** All zero. */
		explicit TMatrix(EForceInit) { SetZero(); }
		explicit constexpr TMatrix(ENoInit) {}
		// Each plane becomes one row as it stands, with its W going into the fourth column, so the
		// caller decides that column too.
		TMatrix(const TPlane<T>& InX, const TPlane<T>& InY, const TPlane<T>& InZ, const TPlane<T>& InW)
		{
			const TPlane<T>* Rows[4] = {&InX, &InY, &InZ, &InW};
			for (int32 Row = 0; Row < 4; ++Row)
			{
				M[Row][0] = Rows[Row]->X; M[Row][1] = Rows[Row]->Y; M[Row][2] = Rows[Row]->Z; M[Row][3] = Rows[Row]->W;
			}
		}
		// SetAxes writes only the first three columns; the fourth is then set to 0, 0, 0, 1, which
		// keeps W at 1 for transformed points.
		TMatrix(const TVector<T>& InX, const TVector<T>& InY, const TVector<T>& InZ, const TVector<T>& InW)
		{
			SetAxes(&InX, &InY, &InZ, &InW);
			M[0][3] = 0; M[1][3] = 0; M[2][3] = 0; M[3][3] = 1;
		}
		// Left out when FArg equals T, so same-type copies use the ordinary copy constructor.
		// Explicit, because going from double to float loses precision.
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit TMatrix(const TMatrix<FArg>& From)
		{
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { M[Row][Col] = (T)From.M[Row][Col]; } }
		}

		void SetIdentity() { *this = TMatrix(); }
		void SetZero() { for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { M[Row][Col] = 0; } } }

		TMatrix operator*(const TMatrix& Other) const
		{
			TMatrix Result(NoInit);
			for (int32 Row = 0; Row < 4; ++Row)
			{
				for (int32 Col = 0; Col < 4; ++Col)
				{
					// Row of this matrix times column of Other. With identity axes and origins (5,
					// 0, 0) and (0, 2, 0), row 3 comes out as (5, 2, 0, 1): the moves add up.
					Result.M[Row][Col] = M[Row][0] * Other.M[0][Col] + M[Row][1] * Other.M[1][Col] + M[Row][2] * Other.M[2][Col] + M[Row][3] * Other.M[3][Col];
				}
			}
			return Result;
		}
		// The product is built in a separate Result before it is assigned, so multiplying a matrix
		// by itself reads unchanged entries.
		TMatrix& operator*=(const TMatrix& Other) { *this = *this * Other; return *this; }
		TMatrix operator+(const TMatrix& Other) const
		{
			TMatrix Result(NoInit);
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { Result.M[Row][Col] = M[Row][Col] + Other.M[Row][Col]; } }
			return Result;
		}
		TMatrix& operator+=(const TMatrix& Other) { *this = *this + Other; return *this; }
		// Scales all sixteen entries, M[3][3] included, so this is not a spatial scale: after * 2
		// a point comes out with W = 2. Use ApplyScale to scale the axes.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TMatrix operator*(FArg Other) const
		{
			TMatrix Result(NoInit);
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { Result.M[Row][Col] = M[Row][Col] * (T)Other; } }
			return Result;
		}
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TMatrix& operator*=(FArg Other) { *this = *this * Other; return *this; }
		// Exact comparison, so rounding differences count; use Equals for computed matrices.
		bool operator==(const TMatrix& Other) const
		{
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { if (M[Row][Col] != Other.M[Row][Col]) { return false; } } }
			return true;
		}
		bool operator!=(const TMatrix& Other) const { return !(*this == Other); }
		bool Equals(const TMatrix& Other, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { if (FMath::Abs(M[Row][Col] - Other.M[Row][Col]) > Tolerance) { return false; } } }
			return true;
		}

		TVector4<T> TransformFVector4(const TVector4<T>& P) const
		{
			TVector4<T> Result;
			for (int32 Col = 0; Col < 4; ++Col)
			{
				Result[Col] = P.X * M[0][Col] + P.Y * M[1][Col] + P.Z * M[2][Col] + P.W * M[3][Col];
			}
			return Result;
		}
		// W = 1 brings in the origin row in full. The result keeps its W and is not divided by it,
		// which matters when the fourth column is not 0, 0, 0, 1.
		TVector4<T> TransformPosition(const TVector<T>& V) const { return TransformFVector4(TVector4<T>(V.X, V.Y, V.Z, 1)); }
		/** The point mapped through the inverse of this matrix. */
		TVector<T> InverseTransformPosition(const TVector<T>& V) const { return TVector<T>(Inverse().TransformPosition(V)); }
		/** A direction: the origin row is ignored. */
		TVector4<T> TransformVector(const TVector<T>& V) const { return TransformFVector4(TVector4<T>(V.X, V.Y, V.Z, 0)); }
		// Inverts the matrix on each call, so invert once and reuse the result for many vectors. A
		// matrix that cannot be inverted gives V back unchanged, because Inverse falls back to the
		// identity.
		TVector<T> InverseTransformVector(const TVector<T>& V) const { return TVector<T>(Inverse().TransformVector(V)); }

		TMatrix GetTransposed() const
		{
			TMatrix Result(NoInit);
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { Result.M[Row][Col] = M[Col][Row]; } }
			return Result;
		}
		// Expands down the first column: each entry times the 3x3 minor left without its row and
		// column, with alternating signs.
		T Determinant() const
		{
			return M[0][0] * Minor3(1, 2, 3, 1, 2, 3)
				- M[1][0] * Minor3(0, 2, 3, 1, 2, 3)
				+ M[2][0] * Minor3(0, 1, 3, 1, 2, 3)
				- M[3][0] * Minor3(0, 1, 2, 1, 2, 3);
		}
		/** The determinant of the 3x3 rotation and scale part (negative when the matrix mirrors). */
		T RotDeterminant() const
		{
			return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1])
				- M[1][0] * (M[0][1] * M[2][2] - M[0][2] * M[2][1])
				+ M[2][0] * (M[0][1] * M[1][2] - M[0][2] * M[1][1]);
		}
		/** The inverse; the identity when the matrix cannot be inverted. */
		TMatrix Inverse() const
		{
			const T Det = Determinant();
			// The test is for exactly 0, so a small uniform scale still inverts: 0.001 gives a
			// determinant of 1e-9. NaN and overflow also end here, and the caller cannot tell this
			// result from the inverse of a real identity.
			if (Det == 0 || !FMath::IsFinite(Det)) { return Identity; }
			return InverseWithDeterminant(Det);
		}
		// Has the same checks, cost and fallback as Inverse.
		TMatrix InverseFast() const { return Inverse(); }
		// Each row is the cross product of the other two axes, which is the inverse transpose
		// times the 3x3 determinant. Normals sent through it stay perpendicular to their surface
		// under uneven scale, but need normalizing: scale (2, 3, 4) gives the diagonal (12, 8, 6).
		// With a mirroring matrix the negative determinant reverses them relative to the inverse
		// transpose.
		TMatrix TransposeAdjoint() const
		{
			TMatrix TA;
			TA.M[0][0] = M[1][1] * M[2][2] - M[1][2] * M[2][1];
			TA.M[0][1] = M[1][2] * M[2][0] - M[1][0] * M[2][2];
			TA.M[0][2] = M[1][0] * M[2][1] - M[1][1] * M[2][0];
			TA.M[0][3] = 0;
			TA.M[1][0] = M[2][1] * M[0][2] - M[2][2] * M[0][1];
			TA.M[1][1] = M[2][2] * M[0][0] - M[2][0] * M[0][2];
			TA.M[1][2] = M[2][0] * M[0][1] - M[2][1] * M[0][0];
			TA.M[1][3] = 0;
			TA.M[2][0] = M[0][1] * M[1][2] - M[0][2] * M[1][1];
			TA.M[2][1] = M[0][2] * M[1][0] - M[0][0] * M[1][2];
			TA.M[2][2] = M[0][0] * M[1][1] - M[0][1] * M[1][0];
			TA.M[2][3] = 0;
			// Translation has no effect on normals, so the origin row is cleared.
			TA.M[3][0] = 0; TA.M[3][1] = 0; TA.M[3][2] = 0; TA.M[3][3] = 1;
			return TA;
		}

		/** Scales each axis row to unit length; rows shorter than the tolerance are left alone. */
		void RemoveScaling(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			for (int32 Row = 0; Row < 3; ++Row)
			{
				const T SquareSum = M[Row][0] * M[Row][0] + M[Row][1] * M[Row][1] + M[Row][2] * M[Row][2];
				// Tolerance is compared with the squared length: a tolerance of 0.01 spares rows
				// shorter than 0.1. The factor 1 keeps such a row as it is and avoids dividing by
				// zero.
				const T Scale = SquareSum - Tolerance >= 0 ? FMath::InvSqrt(SquareSum) : (T)1;
				M[Row][0] *= Scale; M[Row][1] *= Scale; M[Row][2] *= Scale;
			}
		}
		TMatrix GetMatrixWithoutScale(T Tolerance = (T)UE_SMALL_NUMBER) const { TMatrix Result = *this; Result.RemoveScaling(Tolerance); return Result; }
		/** Removes and returns the scale of each axis row; a row shorter than the tolerance gives 0. */
		TVector<T> ExtractScaling(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			TVector<T> Scale3D(0, 0, 0);
			for (int32 Row = 0; Row < 3; ++Row)
			{
				const T SquareSum = M[Row][0] * M[Row][0] + M[Row][1] * M[Row][1] + M[Row][2] * M[Row][2];
				// As in RemoveScaling, the squared length is tested. A row (0, 3, 0) returns 3 and
				// becomes (0, 1, 0); a row at or under the tolerance keeps its entries and reports
				// 0. Lengths are not negative, so a mirror stays in the axes and does not show in
				// the result.
				if (SquareSum > Tolerance)
				{
					const T Scale = FMath::Sqrt(SquareSum);
					Scale3D[Row] = Scale;
					const T InvScale = (T)1 / Scale;
					M[Row][0] *= InvScale; M[Row][1] *= InvScale; M[Row][2] *= InvScale;
				}
			}
			return Scale3D;
		}
		// Measures as ExtractScaling does but leaves the matrix alone; the starting ones are
		// overwritten for each row.
		TVector<T> GetScaleVector(T Tolerance = (T)UE_SMALL_NUMBER) const
		{
			TVector<T> Scale3D(1, 1, 1);
			for (int32 Row = 0; Row < 3; ++Row)
			{
				const T SquareSum = M[Row][0] * M[Row][0] + M[Row][1] * M[Row][1] + M[Row][2] * M[Row][2];
				Scale3D[Row] = SquareSum > Tolerance ? FMath::Sqrt(SquareSum) : (T)0;
			}
			return Scale3D;
		}
		T GetMaximumAxisScale() const
		{
			// Comparing squared lengths leaves a single square root to take.
			const T MaxRowScaleSquared = FMath::Max3(GetScaledAxis(EAxis::X).SizeSquared(), GetScaledAxis(EAxis::Y).SizeSquared(), GetScaledAxis(EAxis::Z).SizeSquared());
			return FMath::Sqrt(MaxRowScaleSquared);
		}
		TMatrix ApplyScale(T Scale) const;
		TMatrix RemoveTranslation() const { TMatrix Result = *this; Result.M[3][0] = 0; Result.M[3][1] = 0; Result.M[3][2] = 0; return Result; }
		// Adds straight to the origin row, so the move is in the space after this transform and is
		// neither rotated nor scaled by it.
		TMatrix ConcatTranslation(const TVector<T>& Translation) const
		{
			TMatrix Result = *this;
			Result.M[3][0] += Translation.X; Result.M[3][1] += Translation.Y; Result.M[3][2] += Translation.Z;
			return Result;
		}
		void ScaleTranslation(const TVector<T>& Scale3D) { M[3][0] *= Scale3D.X; M[3][1] *= Scale3D.Y; M[3][2] *= Scale3D.Z; }
		// Infinite entries count as well as NaN.
		bool ContainsNaN() const
		{
			for (int32 Row = 0; Row < 4; ++Row) { for (int32 Col = 0; Col < 4; ++Col) { if (!FMath::IsFinite(M[Row][Col])) { return true; } } }
			return false;
		}

		TVector<T> GetOrigin() const { return TVector<T>(M[3][0], M[3][1], M[3][2]); }
		void SetOrigin(const TVector<T>& NewOrigin) { M[3][0] = NewOrigin.X; M[3][1] = NewOrigin.Y; M[3][2] = NewOrigin.Z; }
		TVector<T> GetScaledAxis(EAxis::Type Axis) const
		{
			switch (Axis)
			{
			case EAxis::X: return TVector<T>(M[0][0], M[0][1], M[0][2]);
			case EAxis::Y: return TVector<T>(M[1][0], M[1][1], M[1][2]);
			case EAxis::Z: return TVector<T>(M[2][0], M[2][1], M[2][2]);
			// A value other than X, Y or Z gives the zero vector instead of reading outside the
			// matrix.
			default: return TVector<T>::ZeroVector;
			}
		}
		void GetScaledAxes(TVector<T>& X, TVector<T>& Y, TVector<T>& Z) const { X = GetScaledAxis(EAxis::X); Y = GetScaledAxis(EAxis::Y); Z = GetScaledAxis(EAxis::Z); }
		// An axis too short to normalize comes back as the zero vector, so the result is not unit
		// length in that case.
		TVector<T> GetUnitAxis(EAxis::Type Axis) const { return GetScaledAxis(Axis).GetSafeNormal(); }
		void GetUnitAxes(TVector<T>& X, TVector<T>& Y, TVector<T>& Z) const { X = GetUnitAxis(EAxis::X); Y = GetUnitAxis(EAxis::Y); Z = GetUnitAxis(EAxis::Z); }
		// Only rows 0 to 2 are axes; row 3 is set through SetOrigin. The fourth column stays as it
		// was.
		void SetAxis(int32 Index, const TVector<T>& Axis) { check(Index >= 0 && Index <= 2); M[Index][0] = Axis.X; M[Index][1] = Axis.Y; M[Index][2] = Axis.Z; }
		// A null pointer leaves its row untouched, so one call can replace any subset of the rows.
		void SetAxes(const TVector<T>* Axis0 = nullptr, const TVector<T>* Axis1 = nullptr, const TVector<T>* Axis2 = nullptr, const TVector<T>* Origin = nullptr)
		{
			if (Axis0) { SetAxis(0, *Axis0); }
			if (Axis1) { SetAxis(1, *Axis1); }
			if (Axis2) { SetAxis(2, *Axis2); }
			if (Origin) { SetOrigin(*Origin); }
		}
		// Takes the entries of the three axis rows only; M[3][Index] is left out. Index 3 is valid
		// and reads the fourth column.
		TVector<T> GetColumn(int32 Index) const { check(Index >= 0 && Index <= 3); return TVector<T>(M[0][Index], M[1][Index], M[2][Index]); }
		void SetColumn(int32 Index, const TVector<T>& Value) { check(Index >= 0 && Index <= 3); M[0][Index] = Value.X; M[1][Index] = Value.Y; M[2][Index] = Value.Z; }

		/** The pitch, yaw and roll of the axes; scale is ignored. */
		TRotator<T> Rotator() const
		{
			const TVector<T> XAxis = GetScaledAxis(EAxis::X);
			const TVector<T> YAxis = GetScaledAxis(EAxis::Y);
			const TVector<T> ZAxis = GetScaledAxis(EAxis::Z);
			// Pitch is the rise of the X axis against its horizontal length, and yaw is its
			// heading. Both are ratios within one row, so the length of that row cancels: X axis
			// (0, 2, 0) gives pitch 0 and yaw 90. Roll must be 0 until RotationAxisY has read this
			// value.
			TRotator<T> Result(
				FMath::RadiansToDegrees(FMath::Atan2(XAxis.Z, FMath::Sqrt(XAxis.X * XAxis.X + XAxis.Y * XAxis.Y))),
				FMath::RadiansToDegrees(FMath::Atan2(XAxis.Y, XAxis.X)),
				(T)0);
			// Roll is what turns the Y axis of the pitch-and-yaw frame into this matrix's Y axis.
			const TVector<T> SYAxis = RotationAxisY(Result);
			// The dot products with the unrolled Y axis are the sine of roll for Z and its cosine
			// for Y, so Atan2 recovers the full -180 to 180 range.
			Result.Roll = FMath::RadiansToDegrees(FMath::Atan2(ZAxis | SYAxis, YAxis | SYAxis));
			return Result;
		}
		// The conversion reads the entries as they stand and assumes unit, perpendicular axes;
		// take the scale off first.
		TQuat<T> ToQuat() const { return TQuat<T>(*this); }

		FString ToString() const
		{
			FString Out;
			for (int32 Row = 0; Row < 4; ++Row)
			{
				Out += FString::Printf(TEXT("[%g %g %g %g] "), M[Row][0], M[Row][1], M[Row][2], M[Row][3]);
			}
			return Out;
		}

	private:
		// Determinant of the 3x3 block picked by three rows and three columns. Pass the indices in
		// ascending order, since swapping two of them flips the sign.
		T Minor3(int32 R0, int32 R1, int32 R2, int32 C0, int32 C1, int32 C2) const
		{
			return M[R0][C0] * (M[R1][C1] * M[R2][C2] - M[R2][C1] * M[R1][C2])
				- M[R1][C0] * (M[R0][C1] * M[R2][C2] - M[R2][C1] * M[R0][C2])
				+ M[R2][C0] * (M[R0][C1] * M[R1][C2] - M[R1][C1] * M[R0][C2]);
		}
		// Divides by Det without checking it; Inverse has already ruled out zero and non-finite
		// values.
		TMatrix InverseWithDeterminant(T Det) const
		{
			// Adjugate over determinant: entry (i, j) is the cofactor of (j, i).
			TMatrix Result(NoInit);
			const T InvDet = (T)1 / Det;
			for (int32 Row = 0; Row < 4; ++Row)
			{
				for (int32 Col = 0; Col < 4; ++Col)
				{
					int32 Rows[3];
					int32 Cols[3];
					// Rows leaves out Col, and Cols leaves out Row. That swap is the transpose in
					// the adjugate: entry (0, 1) uses rows 0, 2, 3 and columns 1, 2, 3.
					for (int32 Index = 0, Out = 0; Index < 4; ++Index) { if (Index != Col) { Rows[Out++] = Index; } }
					for (int32 Index = 0, Out = 0; Index < 4; ++Index) { if (Index != Row) { Cols[Out++] = Index; } }
					const T Cofactor = Minor3(Rows[0], Rows[1], Rows[2], Cols[0], Cols[1], Cols[2]);
					Result.M[Row][Col] = (((Row + Col) & 1) ? -Cofactor : Cofactor) * InvDet;
				}
			}
			return Result;
		}
		// Row 1 of the rotation matrix for R, worked out alone because Rotator needs no other row.
		// With roll 0 it reduces to (-SY, CY, 0), so yaw 90 gives (-1, 0, 0).
		static TVector<T> RotationAxisY(const TRotator<T>& R)
		{
			T SP, CP, SY, CY, SR, CR;
			FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(R.Pitch));
			FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(R.Yaw));
			FMath::SinCos(&SR, &CR, FMath::DegreesToRadians(R.Roll));
			return TVector<T>(SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP);
		}
	};

	// Defined outside the struct because TMatrix is still incomplete within its own body; inline
	// lets several translation units share the one definition.
	template <typename T> inline const TMatrix<T> TMatrix<T>::Identity{};

	template <typename T>
	inline TMatrix<T> TMatrix<T>::ApplyScale(T Scale) const
	{
		TMatrix ScaleMatrix;
		ScaleMatrix.M[0][0] = Scale; ScaleMatrix.M[1][1] = Scale; ScaleMatrix.M[2][2] = Scale;
		// The scale stands on the left, so it multiplies the axis rows and leaves the origin row
		// alone. With the order reversed the origin would be scaled too.
		return ScaleMatrix * (*this);
	}

	template <typename T>
	TQuat<T>::TQuat(const TMatrix<T>& M)
	{
		// A matrix with a zero axis has lost its rotation: the identity is the only honest answer.
		if (M.GetScaledAxis(EAxis::X).IsNearlyZero() || M.GetScaledAxis(EAxis::Y).IsNearlyZero() || M.GetScaledAxis(EAxis::Z).IsNearlyZero())
		{
			*this = TQuat::Identity;
			return;
		}
		const T Trace = M.M[0][0] + M.M[1][1] + M.M[2][2];
		// For unit axes Trace + 1 is 4 * W * W, so a positive trace keeps W above one half and the
		// divisions below stable. A yaw of 90 has trace 1: S is 0.3536, W is 0.7071 and Z is 2 *
		// 0.3536 = 0.7071.
		if (Trace > 0)
		{
			const T InvS = FMath::InvSqrt(Trace + (T)1);
			const T S = (T)0.5 * InvS;
			W = (T)0.5 * ((T)1 / InvS);
			X = (M.M[1][2] - M.M[2][1]) * S;
			Y = (M.M[2][0] - M.M[0][2]) * S;
			Z = (M.M[0][1] - M.M[1][0]) * S;
			return;
		}
		// Start from the largest diagonal entry, for precision.
		int32 I = 0;
		if (M.M[1][1] > M.M[0][0]) { I = 1; }
		if (M.M[2][2] > M.M[I][I]) { I = 2; }
		// Steps round the cycle X, Y, Z, X, so one set of formulas serves whichever axis was
		// picked.
		const int32 Next[3] = {1, 2, 0};
		const int32 J = Next[I];
		const int32 K = Next[J];
		const T InvS = FMath::InvSqrt(M.M[I][I] - M.M[J][J] - M.M[K][K] + (T)1);
		const T S = (T)0.5 * InvS;
		T Q[4];
		Q[I] = (T)0.5 * ((T)1 / InvS);
		Q[3] = (M.M[J][K] - M.M[K][J]) * S;
		Q[J] = (M.M[I][J] + M.M[J][I]) * S;
		Q[K] = (M.M[I][K] + M.M[K][I]) * S;
		X = Q[0]; Y = Q[1]; Z = Q[2]; W = Q[3];
	}
}
