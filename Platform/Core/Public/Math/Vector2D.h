// TVector2: a 2D vector (FVector2D in double, FVector2f in float), used for texture coordinates and sizes.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/IntPoint.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Parse.h"
#include "Templates/TypeHash.h"

namespace UE::Math
{
	// Holds two floating-point components and does per-axis and geometric arithmetic on them.
	// Operators and queries return new values, while the compound assignments, Set, Normalize and
	// InitFromString change the vector in place. Scalar operands are cast to the component type
	// before use, so integer arguments never cause integer division. Conversions from other types
	// are explicit, and the members that involve FIntPoint or build a TVector from this type are
	// defined after the struct.
	template <typename T>
	struct TVector2
	{
		static_assert(std::is_floating_point_v<T>, "TVector2 holds float or double");
		using FReal = T;

		// X and Y must stay adjacent and in this order, because operator[] reaches Y by indexing
		// from the address of X.
		T X = 0;
		T Y = 0;

		static const TVector2 ZeroVector;
		// Both axes are 1, so its length is about 1.414, not 1; Unit45Deg is the one of length 1.
		static const TVector2 UnitVector;
		static const TVector2 Unit45Deg;

		constexpr TVector2() = default;
		constexpr TVector2(T InX, T InY) : X(InX), Y(InY) {}
		explicit constexpr TVector2(T InF) : X(InF), Y(InF) {}
		explicit constexpr TVector2(EForceInit) {}
		// Still yields (0, 0), because the member initialisers on X and Y apply here too.
		explicit constexpr TVector2(ENoInit) {}
		explicit TVector2(const FIntPoint& P);
		/** Keeps X and Y of a 3D vector. */
		explicit constexpr TVector2(const TVector<T>& V) : X(V.X), Y(V.Y) {}
		// Enabled only for a different component type, so same-type copies use the ordinary copy
		// constructor. It is explicit because going from double to float can lose precision.
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TVector2(const TVector2<FArg>& From) : X((T)From.X), Y((T)From.Y) {}

		static constexpr T DotProduct(const TVector2& A, const TVector2& B) { return A.X * B.X + A.Y * B.Y; }
		/** The Z of the 3D cross product. */
		static constexpr T CrossProduct(const TVector2& A, const TVector2& B) { return A.X * B.Y - A.Y * B.X; }
		// Avoids the square root, so prefer it for comparing distances: compare against the
		// squared limit, e.g. 25 for a distance of 5.
		static constexpr T DistSquared(const TVector2& A, const TVector2& B) { return FMath::Square(B.X - A.X) + FMath::Square(B.Y - A.Y); }
		static T Distance(const TVector2& A, const TVector2& B) { return FMath::Sqrt(DistSquared(A, B)); }
		static TVector2 Max(const TVector2& A, const TVector2& B) { return TVector2(FMath::Max(A.X, B.X), FMath::Max(A.Y, B.Y)); }
		static TVector2 Min(const TVector2& A, const TVector2& B) { return TVector2(FMath::Min(A.X, B.X), FMath::Min(A.Y, B.Y)); }

		constexpr TVector2 operator+(const TVector2& V) const { return TVector2(X + V.X, Y + V.Y); }
		constexpr TVector2 operator-(const TVector2& V) const { return TVector2(X - V.X, Y - V.Y); }
		constexpr TVector2 operator*(const TVector2& V) const { return TVector2(X * V.X, Y * V.Y); }
		constexpr TVector2 operator/(const TVector2& V) const { return TVector2(X / V.X, Y / V.Y); }
		constexpr TVector2 operator-() const { return TVector2(-X, -Y); }
		// The | and ^ operators bind more loosely than + and the comparisons, so write (A | B) > 0
		// with the parentheses.
		constexpr T operator|(const TVector2& V) const { return DotProduct(*this, V); }
		constexpr T operator^(const TVector2& V) const { return CrossProduct(*this, V); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector2 operator+(FArg A) const { return TVector2(X + (T)A, Y + (T)A); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector2 operator-(FArg A) const { return TVector2(X - (T)A, Y - (T)A); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector2 operator*(FArg Scale) const { return TVector2(X * (T)Scale, Y * (T)Scale); }
		// Scale is cast before the reciprocal is taken: (4, 6) / 2 gives RScale 0.5 and the result
		// (2, 3), where an integer 1 / 2 would have given 0. Scale must not be zero.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector2 operator/(FArg Scale) const { const T RScale = (T)1 / (T)Scale; return TVector2(X * RScale, Y * RScale); }
		TVector2& operator+=(const TVector2& V) { X += V.X; Y += V.Y; return *this; }
		TVector2& operator-=(const TVector2& V) { X -= V.X; Y -= V.Y; return *this; }
		TVector2& operator*=(const TVector2& V) { X *= V.X; Y *= V.Y; return *this; }
		TVector2& operator/=(const TVector2& V) { X /= V.X; Y /= V.Y; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector2& operator*=(FArg Scale) { X *= (T)Scale; Y *= (T)Scale; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector2& operator/=(FArg Scale) { const T RV = (T)1 / (T)Scale; X *= RV; Y *= RV; return *this; }

		// Exact comparison, so results that differ by rounding are unequal, and a vector holding a
		// NaN is not even equal to itself. Use Equals for computed values.
		constexpr bool operator==(const TVector2& V) const { return X == V.X && Y == V.Y; }
		constexpr bool operator!=(const TVector2& V) const { return !(*this == V); }
		// Each axis is tested separately and the limit is inclusive: with a tolerance of 1, a
		// difference of (1, 1) passes although the distance is about 1.414.
		bool Equals(const TVector2& V, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance; }
		T& operator[](int32 Index) { check(Index >= 0 && Index < 2); return (&X)[Index]; }
		T operator[](int32 Index) const { check(Index >= 0 && Index < 2); return (&X)[Index]; }
		T& Component(int32 Index) { return (*this)[Index]; }
		T Component(int32 Index) const { return (*this)[Index]; }

		void Set(T InX, T InY) { X = InX; Y = InY; }
		T GetMax() const { return FMath::Max(X, Y); }
		T GetAbsMax() const { return FMath::Max(FMath::Abs(X), FMath::Abs(Y)); }
		T GetMin() const { return FMath::Min(X, Y); }
		T Size() const { return FMath::Sqrt(X * X + Y * Y); }
		T Length() const { return Size(); }
		constexpr T SizeSquared() const { return X * X + Y * Y; }
		constexpr T SquaredLength() const { return SizeSquared(); }
		// Returns a copy of length 1, or (0, 0) when the vector is too short to have a usable
		// direction. Callers that need a direction must handle the zero result.
		TVector2 GetSafeNormal(T Tolerance = (T)UE_SMALL_NUMBER) const
		{
			const T SquareSum = X * X + Y * Y;
			// Tolerance is compared with the squared length, so 0.01 cuts off at length 0.1. For
			// (3, 4) the sum is 25, Scale is 0.2 and the result is (0.6, 0.8). A NaN sum fails the
			// test and falls through to zero.
			if (SquareSum > Tolerance) { const T Scale = FMath::InvSqrt(SquareSum); return TVector2(X * Scale, Y * Scale); }
			return TVector2(0, 0);
		}
		// In-place form of GetSafeNormal with the same cutoff; a vector that is too short is
		// overwritten with zero, and no result tells the caller so.
		void Normalize(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			const T SquareSum = X * X + Y * Y;
			if (SquareSum > Tolerance) { const T Scale = FMath::InvSqrt(SquareSum); X *= Scale; Y *= Scale; return; }
			X = 0; Y = 0;
		}
		bool IsNearlyZero(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance; }
		constexpr bool IsZero() const { return X == 0 && Y == 0; }
		// Takes degrees and applies the standard rotation matrix: at 90 the sine is 1 and the
		// cosine 0, so (1, 0) becomes (0, 1).
		TVector2 GetRotated(T AngleDeg) const
		{
			T S, C;
			FMath::SinCos(&S, &C, FMath::DegreesToRadians(AngleDeg));
			return TVector2(C * X - S * Y, S * X + C * Y);
		}
		TVector2 GetAbs() const { return TVector2(FMath::Abs(X), FMath::Abs(Y)); }
		TVector2 ClampAxes(T MinAxisVal, T MaxAxisVal) const { return TVector2(FMath::Clamp(X, MinAxisVal, MaxAxisVal), FMath::Clamp(Y, MinAxisVal, MaxAxisVal)); }
		TVector2 RoundToVector() const { return TVector2((T)FMath::RoundToDouble(X), (T)FMath::RoundToDouble(Y)); }
		FIntPoint IntPoint() const;
		// Also true for infinities, since it tests for finite values rather than for NaN alone.
		bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y); }

		/** "X=1.000 Y=2.000" */
		FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f"), X, Y); }
		// Reads the form ToString writes, which keeps three decimals, so 0.12345 comes back as
		// 0.123.
		bool InitFromString(const FString& InSourceString)
		{
			// Clearing first means a failed parse leaves (0, 0) and not the previous value.
			X = Y = 0;
			double InX = 0, InY = 0;
			// Both keys must be found. Parsing into locals keeps a half-read vector out of the
			// members: "X=3" alone returns false and leaves (0, 0).
			const bool bSuccessful = FParse::Value(*InSourceString, TEXT("X="), InX) && FParse::Value(*InSourceString, TEXT("Y="), InY);
			if (bSuccessful) { X = (T)InX; Y = (T)InY; }
			return bSuccessful;
		}
	};

	template <typename T> inline const TVector2<T> TVector2<T>::ZeroVector(0, 0);
	template <typename T> inline const TVector2<T> TVector2<T>::UnitVector(1, 1);
	template <typename T> inline const TVector2<T> TVector2<T>::Unit45Deg((T)0.70710678118654752, (T)0.70710678118654752);

	template <typename T, typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
	constexpr TVector2<T> operator*(FArg Scale, const TVector2<T>& V) { return V * Scale; }

	// The :: prefix is needed because this overload hides the global GetTypeHash functions inside
	// the namespace.
	template <typename T>
	inline uint32 GetTypeHash(const TVector2<T>& V) { return HashCombine(::GetTypeHash(V.X), ::GetTypeHash(V.Y)); }

	template <typename T>
	inline TVector2<T>::TVector2(const FIntPoint& P) : X((T)P.X), Y((T)P.Y) {}

	template <typename T>
	inline FIntPoint TVector2<T>::IntPoint() const { return FIntPoint(FMath::RoundToInt32(X), FMath::RoundToInt32(Y)); }

	// Defined here because it reads the members of TVector2, so code that builds a TVector from a
	// 2D vector needs this header.
	template <typename T>
	inline TVector<T>::TVector(const TVector2<T>& V, T InZ) : X(V.X), Y(V.Y), Z(InZ) {}
}
