// TVector4: a 4-component vector (FVector4 in double, FVector4f in float): homogeneous points, vertex colours.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Parse.h"
#include "Templates/TypeHash.h"

namespace UE::Math
{
	// Stores four floating-point components and treats them in two ways. Arithmetic, equality,
	// Size and the hash use all four, while the members with 3 in their name, GetSafeNormal and
	// operator^ work on XYZ only. W defaults to 1 when built from three values or a TVector, but
	// to 0 when default-constructed. The normalising methods and the cross product return W as 0,
	// so W has to be set again if the result is to serve as a point.
	template <typename T>
	struct TVector4
	{
		static_assert(std::is_floating_point_v<T>, "TVector4 holds float or double");
		using FReal = T;

		// The four fields must stay adjacent and in this order, because operator[] indexes from
		// the address of X.
		T X = 0;
		T Y = 0;
		T Z = 0;
		T W = 0;

		static const TVector4 Zero;
		static const TVector4 One;

		constexpr TVector4() = default;
		constexpr TVector4(T InX, T InY, T InZ, T InW = 1) : X(InX), Y(InY), Z(InZ), W(InW) {}
		// Not explicit, so a TVector passed where a TVector4 is expected converts silently and
		// gets W 1. Pass 0 for a direction that a translation should not move.
		constexpr TVector4(const TVector<T>& V, T InW = 1) : X(V.X), Y(V.Y), Z(V.Z), W(InW) {}
		// Joins two pairs in order: (1, 2) and (3, 4) give (1, 2, 3, 4).
		constexpr TVector4(const TVector2<T>& XY, const TVector2<T>& ZW) : X(XY.X), Y(XY.Y), Z(ZW.X), W(ZW.Y) {}
		explicit constexpr TVector4(EForceInit) {}
		explicit constexpr TVector4(ENoInit) {}
		explicit TVector4(const FLinearColor& Color);
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TVector4(const TVector4<FArg>& From) : X((T)From.X), Y((T)From.Y), Z((T)From.Z), W((T)From.W) {}

		T& operator[](int32 Index) { check(Index >= 0 && Index < 4); return (&X)[Index]; }
		T operator[](int32 Index) const { check(Index >= 0 && Index < 4); return (&X)[Index]; }
		T& Component(int32 Index) { return (*this)[Index]; }
		T Component(int32 Index) const { return (*this)[Index]; }

		// W takes part as well: adding two points with W 1 gives W 2, and subtracting them gives W
		// 0.
		constexpr TVector4 operator+(const TVector4& V) const { return TVector4(X + V.X, Y + V.Y, Z + V.Z, W + V.W); }
		constexpr TVector4 operator-(const TVector4& V) const { return TVector4(X - V.X, Y - V.Y, Z - V.Z, W - V.W); }
		constexpr TVector4 operator*(const TVector4& V) const { return TVector4(X * V.X, Y * V.Y, Z * V.Z, W * V.W); }
		// Divides W too, so a divisor made from a TVector leaves W unchanged through its default
		// of 1. No component of V may be zero.
		constexpr TVector4 operator/(const TVector4& V) const { return TVector4(X / V.X, Y / V.Y, Z / V.Z, W / V.W); }
		constexpr TVector4 operator-() const { return TVector4(-X, -Y, -Z, -W); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector4 operator*(FArg Scale) const { return TVector4(X * (T)Scale, Y * (T)Scale, Z * (T)Scale, W * (T)Scale); }
		// Multiplies by one reciprocal taken in the component type, so an integer Scale of 4 gives
		// 0.25. Scale must not be zero.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector4 operator/(FArg Scale) const { const T RScale = (T)1 / (T)Scale; return TVector4(X * RScale, Y * RScale, Z * RScale, W * RScale); }
		TVector4& operator+=(const TVector4& V) { X += V.X; Y += V.Y; Z += V.Z; W += V.W; return *this; }
		TVector4& operator-=(const TVector4& V) { X -= V.X; Y -= V.Y; Z -= V.Z; W -= V.W; return *this; }
		TVector4& operator*=(const TVector4& V) { X *= V.X; Y *= V.Y; Z *= V.Z; W *= V.W; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector4& operator*=(FArg Scale) { X *= (T)Scale; Y *= (T)Scale; Z *= (T)Scale; W *= (T)Scale; return *this; }
		/** The 3D cross product of XYZ; W becomes 0. */
		constexpr TVector4 operator^(const TVector4& V) const { return TVector4(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X, 0); }

		constexpr bool operator==(const TVector4& V) const { return X == V.X && Y == V.Y && Z == V.Z && W == V.W; }
		constexpr bool operator!=(const TVector4& V) const { return !(*this == V); }
		// W must match within the tolerance too, so equal XYZ with W 0 and W 1 compare as
		// different.
		bool Equals(const TVector4& V, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance && FMath::Abs(W - V.W) <= Tolerance;
		}

		void Set(T InX, T InY, T InZ, T InW) { X = InX; Y = InY; Z = InZ; W = InW; }
		T Size3() const { return FMath::Sqrt(X * X + Y * Y + Z * Z); }
		constexpr T SizeSquared3() const { return X * X + Y * Y + Z * Z; }
		T Size() const { return FMath::Sqrt(X * X + Y * Y + Z * Z + W * W); }
		constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
		// Ignores W, so (0, 0, 0, 1) counts as nearly zero.
		bool IsNearly3DZero(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance && FMath::Abs(Z) <= Tolerance; }
		// Normalises XYZ and drops W: (3, 4, 0, 1) has a squared length of 25 and becomes (0.6,
		// 0.8, 0, 0).
		TVector4 GetSafeNormal(T Tolerance = (T)UE_SMALL_NUMBER) const
		{
			const T SquareSum = SizeSquared3();
			// Tolerance is a limit on the squared length, not on the length. A NaN sum also fails
			// this test and gives the zero vector.
			if (SquareSum > Tolerance) { const T Scale = FMath::InvSqrt(SquareSum); return TVector4(X * Scale, Y * Scale, Z * Scale, 0); }
			return TVector4(0, 0, 0, 0);
		}
		// Has no length test, so XYZ must be known to be non-zero; use GetSafeNormal otherwise.
		TVector4 GetUnsafeNormal3() const { const T Scale = FMath::InvSqrt(SizeSquared3()); return TVector4(X * Scale, Y * Scale, Z * Scale, 0); }
		bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W); }
		TRotator<T> Rotation() const;
		TRotator<T> ToOrientationRotator() const;
		TQuat<T> ToOrientationQuat() const;

		/** "X=1.000 Y=2.000 Z=3.000 W=4.000" */
		FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f W=%3.3f"), X, Y, Z, W); }
		// Succeeds when X, Y and Z are all found; a missing W does not count as failure.
		bool InitFromString(const FString& InSourceString)
		{
			// Resetting first means a failed parse leaves (0, 0, 0, 1) rather than the old
			// contents.
			X = Y = Z = 0;
			W = 1;
			// InW starts at 1, so "X=1 Y=2 Z=3" yields W 1.
			double InX = 0, InY = 0, InZ = 0, InW = 1;
			const bool bSuccessful = FParse::Value(*InSourceString, TEXT("X="), InX)
				&& FParse::Value(*InSourceString, TEXT("Y="), InY)
				&& FParse::Value(*InSourceString, TEXT("Z="), InZ);
			// W is optional.
			FParse::Value(*InSourceString, TEXT("W="), InW);
			// The members are written only on success, so a W found in a string that lacks Z, for
			// example, is discarded.
			if (bSuccessful) { X = (T)InX; Y = (T)InY; Z = (T)InZ; W = (T)InW; }
			return bSuccessful;
		}
	};

	template <typename T> inline const TVector4<T> TVector4<T>::Zero(0, 0, 0, 0);
	template <typename T> inline const TVector4<T> TVector4<T>::One(1, 1, 1, 1);

	template <typename T, typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
	constexpr TVector4<T> operator*(FArg Scale, const TVector4<T>& V) { return V * Scale; }

	// Drops W without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6). Divide first where a
	// projected point is wanted.
	template <typename T>
	inline TVector<T>::TVector(const TVector4<T>& V) : X(V.X), Y(V.Y), Z(V.Z) {}

	template <typename T>
	inline uint32 GetTypeHash(const TVector4<T>& V)
	{
		// Folds in all four components, in step with operator==, which also compares W.
		return HashCombine(HashCombine(HashCombine(::GetTypeHash(V.X), ::GetTypeHash(V.Y)), ::GetTypeHash(V.Z)), ::GetTypeHash(V.W));
	}
}
