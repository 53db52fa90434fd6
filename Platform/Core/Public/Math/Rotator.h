// TRotator: a rotation as pitch (about Y), yaw (about Z) and roll (about X) in degrees (FRotator in double).
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector2D.h"
#include "Misc/Parse.h"
#include "Templates/TypeHash.h"

namespace UE::Math
{
	// Stores a rotation as three independent angles in degrees and leaves them unwrapped:
	// arithmetic and == work on the raw numbers, so 0 and 360 differ there. Comparisons that care
	// about the angle itself go through NormalizeAxis, which builds on ClampAxis. Vector() turns
	// pitch and yaw into a direction, and ToOrientationRotator on TVector goes the other way with
	// zero roll. The text functions write and read the same three angles.
	template <typename T>
	struct TRotator
	{
		static_assert(std::is_floating_point_v<T>, "TRotator holds float or double");
		using FReal = T;

		/** Up and down, about the Y axis. */
		T Pitch = 0;
		/** Left and right, about the Z axis. */
		T Yaw = 0;
		/** About the X axis. */
		T Roll = 0;

		static const TRotator ZeroRotator;

		constexpr TRotator() = default;
		explicit constexpr TRotator(T InF) : Pitch(InF), Yaw(InF), Roll(InF) {}
		constexpr TRotator(T InPitch, T InYaw, T InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
		// The member initializers still run for this tag and for ENoInit, so both give a zero
		// rotator.
		explicit constexpr TRotator(EForceInit) {}
		explicit constexpr TRotator(ENoInit) {}
		explicit TRotator(const TQuat<T>& Quat);
		// Converts between float and double. It is explicit, so a loss of precision has to be
		// spelled out by the caller.
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TRotator(const TRotator<FArg>& From) : Pitch((T)From.Pitch), Yaw((T)From.Yaw), Roll((T)From.Roll) {}

		/** The angle brought into 0..360. */
		static T ClampAxis(T Angle)
		{
			// Fmod keeps the sign of its input, hence the shift below: -450 becomes -90, then 270.
			Angle = FMath::Fmod(Angle, (T)360);
			if (Angle < 0) { Angle += (T)360; }
			return Angle;
		}
		/** The angle brought into -180..180 (180 stays 180). */
		static T NormalizeAxis(T Angle)
		{
			Angle = ClampAxis(Angle);
			// Works on the clamped value: 270 becomes -90, while -180 is first clamped to 180 and
			// stays there, so the two half turns share one form.
			if (Angle > (T)180) { Angle -= (T)360; }
			return Angle;
		}
		// One byte step is 360 / 256 = 1.40625 degrees. The mask wraps whole turns and negatives:
		// 360 rounds to 256 and becomes 0, and -90 gives -64, stored as 192, which decompresses to
		// 270.
		static uint8 CompressAxisToByte(T Angle) { return (uint8)(FMath::RoundToInt(Angle * (T)256 / (T)360) & 0xFF); }
		static T DecompressAxisFromByte(uint8 Angle) { return (T)Angle * (T)360 / (T)256; }
		/** From Euler angles in degrees: X is roll, Y pitch, Z yaw. */
		static TRotator MakeFromEuler(const TVector<T>& Euler) { return TRotator(Euler.Y, Euler.Z, Euler.X); }

		constexpr TRotator operator+(const TRotator& R) const { return TRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll); }
		constexpr TRotator operator-(const TRotator& R) const { return TRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll); }
		// The constraint limits this overload to plain numbers. The scale is cast to T first, so
		// scaling a float rotator by a double still works in float.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TRotator operator*(FArg Scale) const { return TRotator(Pitch * (T)Scale, Yaw * (T)Scale, Roll * (T)Scale); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TRotator& operator*=(FArg Scale) { Pitch *= (T)Scale; Yaw *= (T)Scale; Roll *= (T)Scale; return *this; }
		TRotator& operator+=(const TRotator& R) { Pitch += R.Pitch; Yaw += R.Yaw; Roll += R.Roll; return *this; }
		TRotator& operator-=(const TRotator& R) { Pitch -= R.Pitch; Yaw -= R.Yaw; Roll -= R.Roll; return *this; }
		constexpr bool operator==(const TRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
		constexpr bool operator!=(const TRotator& R) const { return !(*this == R); }

		/** Equal as orientations of each axis: 0 and 360 are the same angle. */
		bool Equals(const TRotator& R, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			// The difference is wrapped, not the two angles, so values on either side of the seam
			// match: 180 and -180 differ by 360, which normalizes to 0.
			return FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance
				&& FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance
				&& FMath::Abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
		}
		bool IsNearlyZero(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return FMath::Abs(NormalizeAxis(Pitch)) <= Tolerance && FMath::Abs(NormalizeAxis(Yaw)) <= Tolerance && FMath::Abs(NormalizeAxis(Roll)) <= Tolerance;
		}
		// An exact test after wrapping: 720 counts as zero, but 0.00001 does not, unlike in
		// IsNearlyZero.
		bool IsZero() const { return ClampAxis(Pitch) == 0 && ClampAxis(Yaw) == 0 && ClampAxis(Roll) == 0; }
		// Changes this rotator in place and returns a copy of the result, so chained calls would
		// act on the copy.
		TRotator Add(T DeltaPitch, T DeltaYaw, T DeltaRoll) { Pitch += DeltaPitch; Yaw += DeltaYaw; Roll += DeltaRoll; return *this; }

		/** Each axis in 0..360. */
		TRotator Clamp() const { return TRotator(ClampAxis(Pitch), ClampAxis(Yaw), ClampAxis(Roll)); }
		/** Each axis in -180..180. */
		TRotator GetNormalized() const { TRotator Rot = *this; Rot.Normalize(); return Rot; }
		TRotator GetDenormalized() const { return Clamp(); }
		void Normalize() { Pitch = NormalizeAxis(Pitch); Yaw = NormalizeAxis(Yaw); Roll = NormalizeAxis(Roll); }
		// Maps an axis to the angle that turns about it. An axis other than X, Y or Z reads as 0,
		// and the setter ignores it.
		T GetComponentForAxis(EAxis::Type Axis) const
		{
			switch (Axis)
			{
			case EAxis::X: return Roll;
			case EAxis::Y: return Pitch;
			case EAxis::Z: return Yaw;
			default: return 0;
			}
		}
		void SetComponentForAxis(EAxis::Type Axis, T Component)
		{
			switch (Axis)
			{
			case EAxis::X: Roll = Component; break;
			case EAxis::Y: Pitch = Component; break;
			case EAxis::Z: Yaw = Component; break;
			default: break;
			}
		}
		T GetManhattanDistance(const TRotator& R) const
		{
			// Each difference takes the short way round: yaw 350 against 10 gives 340, which wraps
			// to -20 and adds 20.
			return FMath::Abs(NormalizeAxis(Yaw - R.Yaw)) + FMath::Abs(NormalizeAxis(Pitch - R.Pitch)) + FMath::Abs(NormalizeAxis(Roll - R.Roll));
		}
		/** The other pitch, yaw and roll that give the same orientation. */
		TRotator GetEquivalentRotator() const { return TRotator((T)180 - Pitch, Yaw + (T)180, Roll + (T)180); }
		// Infinities count as well, since the test is for finite values.
		bool ContainsNaN() const { return !FMath::IsFinite(Pitch) || !FMath::IsFinite(Yaw) || !FMath::IsFinite(Roll); }

		/** The direction the X axis points to after this rotation. */
		TVector<T> Vector() const
		{
			T CP, SP, CY, SY;
			// Whole turns are dropped before the conversion to radians, which keeps the argument
			// small and the sine accurate for angles that have built up. Roll plays no part,
			// because it turns about the resulting direction.
			FMath::SinCos(&SP, &CP, FMath::DegreesToRadians(FMath::Fmod(Pitch, (T)360)));
			FMath::SinCos(&SY, &CY, FMath::DegreesToRadians(FMath::Fmod(Yaw, (T)360)));
			return TVector<T>(CP * CY, CP * SY, SP);
		}
		TQuat<T> Quaternion() const;
		/** Euler angles in degrees: X is roll, Y pitch, Z yaw. */
		TVector<T> Euler() const { return TVector<T>(Roll, Pitch, Yaw); }
		TVector<T> RotateVector(const TVector<T>& V) const;
		TVector<T> UnrotateVector(const TVector<T>& V) const;
		TRotator GetInverse() const;

		/** "P=10.000000 Y=20.000000 R=30.000000" */
		FString ToString() const { return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll); }
		FString ToCompactString() const
		{
			// This test wraps the angles, but the loop below looks at raw values: a lone pitch of
			// 360 gives "R(0)", while pitch 360 with yaw 90 gives "R(P=360.00, Y=90.00)".
			if (IsNearlyZero()) { return FString(TEXT("R(0)")); }
			FString Out(TEXT("R("));
			bool bFirst = true;
			const T Values[3] = {Pitch, Yaw, Roll};
			const TCHAR* const Formats[3] = {TEXT("P=%.2f"), TEXT("Y=%.2f"), TEXT("R=%.2f")};
			for (int32 Index = 0; Index < 3; ++Index)
			{
				if (FMath::IsNearlyZero(Values[Index])) { continue; }
				// bFirst turns false only after something is printed, so a skipped pitch leaves no
				// leading comma: (0, 90, 45) gives "R(Y=90.00, R=45.00)".
				if (!bFirst) { Out += TEXT(", "); }
				Out += FString::Printf(Formats[Index], Values[Index]);
				bFirst = false;
			}
			Out += TEXT(")");
			return Out;
		}
		/** Reads the ToString form; true only when P, Y and R were all found. */
		bool InitFromString(const FString& InSourceString)
		{
			// Cleared before parsing, so a failed read leaves a zero rotator and not the old
			// angles. The values go through local doubles, which keeps a partial match from being
			// stored.
			Pitch = Yaw = Roll = 0;
			double InPitch = 0, InYaw = 0, InRoll = 0;
			const bool bSuccessful = FParse::Value(*InSourceString, TEXT("P="), InPitch)
				&& FParse::Value(*InSourceString, TEXT("Y="), InYaw)
				&& FParse::Value(*InSourceString, TEXT("R="), InRoll);
			if (bSuccessful) { Pitch = (T)InPitch; Yaw = (T)InYaw; Roll = (T)InRoll; }
			return bSuccessful;
		}
	};

	template <typename T> inline const TRotator<T> TRotator<T>::ZeroRotator(0, 0, 0);

	template <typename T, typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
	constexpr TRotator<T> operator*(FArg Scale, const TRotator<T>& R) { return R * Scale; }

	// Hashes the raw angles, in line with ==. Rotators that match only through Equals, such as yaw
	// 0 and 360, may hash differently, so normalize keys first if they should meet.
	template <typename T>
	inline uint32 GetTypeHash(const TRotator<T>& R)
	{
		return HashCombine(HashCombine(::GetTypeHash(R.Pitch), ::GetTypeHash(R.Yaw)), ::GetTypeHash(R.Roll));
	}

	// Defined here and not with TVector because returning a TRotator by value needs its full
	// definition.
	template <typename T>
	inline TRotator<T> TVector<T>::Rotation() const { return ToOrientationRotator(); }

	template <typename T>
	inline TRotator<T> TVector<T>::ToOrientationRotator() const
	{
		TRotator<T> R;
		R.Yaw = FMath::RadiansToDegrees(FMath::Atan2(Y, X));
		// The horizontal length is never negative, so pitch stays within -90..90. A vertical
		// vector (0, 0, 1) gives pitch 90 and yaw 0. A direction says nothing about roll, so that
		// is set to 0.
		R.Pitch = FMath::RadiansToDegrees(FMath::Atan2(Z, FMath::Sqrt(X * X + Y * Y)));
		R.Roll = 0;
		return R;
	}

	template <typename T>
	inline TVector2<T> TVector<T>::UnitCartesianToSpherical() const
	{
		// Returns radians: X is the angle down from +Z, Y the angle around Z from +X. (1, 0, 0)
		// gives (pi / 2, 0). The vector must not be zero, because its length is the divisor.
		return TVector2<T>(FMath::Acos(Z / Size()), FMath::Atan2(Y, X));
	}
}
