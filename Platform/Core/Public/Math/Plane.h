// TPlane: the plane X*x + Y*y + Z*z = W, with (X, Y, Z) its unit normal (FPlane in double).
#pragma once

#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/Vector.h"
#include "Math/Vector4.h"

namespace UE::Math
{
	template <typename T>
	struct TPlane : public TVector<T>
	{
		using FReal = T;
		T W = 0;

		constexpr TPlane() = default;
		constexpr TPlane(T InX, T InY, T InZ, T InW) : TVector<T>(InX, InY, InZ), W(InW) {}
		explicit constexpr TPlane(EForceInit) {}
		explicit constexpr TPlane(ENoInit) {}
		explicit constexpr TPlane(const TVector4<T>& V) : TVector<T>(V.X, V.Y, V.Z), W(V.W) {}
		constexpr TPlane(const TVector<T>& InNormal, T InW) : TVector<T>(InNormal), W(InW) {}
		/** The plane through InBase with the normal InNormal. */
		TPlane(const TVector<T>& InBase, const TVector<T>& InNormal) : TVector<T>(InNormal), W(InBase | InNormal) {}
		/** The plane through three points, its normal by the winding A, B, C. */
		TPlane(const TVector<T>& A, const TVector<T>& B, const TVector<T>& C)
			: TVector<T>(((B - A) ^ (C - A)).GetSafeNormal())
		{
			W = A | static_cast<const TVector<T>&>(*this);
		}
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TPlane(const TPlane<FArg>& From) : TVector<T>((T)From.X, (T)From.Y, (T)From.Z), W((T)From.W) {}

		/** The signed distance of P from the plane (positive on the normal's side). */
		constexpr T PlaneDot(const TVector<T>& P) const { return this->X * P.X + this->Y * P.Y + this->Z * P.Z - W; }
		TVector<T> GetOrigin() const { return GetNormal() * W; }
		const TVector<T>& GetNormal() const { return *this; }
		bool IsValid() const { return !this->IsNearlyZero(); }
		TPlane Flip() const { return TPlane(-this->X, -this->Y, -this->Z, -W); }
		bool Normalize(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			const T SquareSum = this->X * this->X + this->Y * this->Y + this->Z * this->Z;
			if (SquareSum > Tolerance)
			{
				const T Scale = FMath::InvSqrt(SquareSum);
				this->X *= Scale; this->Y *= Scale; this->Z *= Scale; W *= Scale;
				return true;
			}
			return false;
		}
		constexpr bool operator==(const TPlane& V) const { return this->X == V.X && this->Y == V.Y && this->Z == V.Z && W == V.W; }
		constexpr bool operator!=(const TPlane& V) const { return !(*this == V); }
		bool Equals(const TPlane& V, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return TVector<T>::Equals(V, Tolerance) && FMath::Abs(W - V.W) <= Tolerance;
		}
		FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f W=%3.3f"), this->X, this->Y, this->Z, W); }
	};

	template <typename T>
	inline TVector<T> TVector<T>::MirrorByPlane(const TPlane<T>& Plane) const { return *this - Plane.GetNormal() * ((T)2 * Plane.PlaneDot(*this)); }
}
