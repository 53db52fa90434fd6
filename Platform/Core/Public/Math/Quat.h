// TQuat: a rotation as a unit quaternion (FQuat in double). A * B applies B first, then A.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/MathFwd.h"
#include "Math/Rotator.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"
#include "Math/Vector4.h"
#include "Misc/Parse.h"
#include "Templates/TypeHash.h"

/** How far the squared size of a quaternion may be from 1 and still count as normalized. */
#define UE_THRESH_QUAT_NORMALIZED (0.01f)

namespace UE::Math
{
	// Stores a rotation in four components, converts it to and from axis and angle, rotators and
	// text, and composes, applies and interpolates it. The methods that rotate, invert or measure
	// angles take unit length for granted and do not check it. Sums, scaling, FastLerp and
	// Slerp_NotNormalized can lose that length, so normalize after them. Since q and -q are one
	// rotation, Equals, Slerp and Error accept either sign, while operator== does not. After the
	// struct come the bodies of TRotator, TVector and TVector4 members that need TQuat complete.
	template <typename T>
	struct TQuat
	{
		static_assert(std::is_floating_point_v<T>, "TQuat holds float or double");
		using FReal = T;

		T X = 0;
		T Y = 0;
		T Z = 0;
		T W = 1;

		static const TQuat Identity;

		constexpr TQuat() = default;
		constexpr TQuat(T InX, T InY, T InZ, T InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
		/** ForceInitToZero gives all zero; ForceInit the identity. */
		explicit constexpr TQuat(EForceInit ZeroOrNot) : X(0), Y(0), Z(0), W(ZeroOrNot == ForceInitToZero ? (T)0 : (T)1) {}
		explicit constexpr TQuat(ENoInit) {}
		explicit TQuat(const TRotator<T>& R) { *this = R.Quaternion(); }
		// The body is in Math/Matrix.h, so code that calls this must include that header as well.
		explicit TQuat(const TMatrix<T>& M);
		/** A rotation of AngleRad radians about the (unit) Axis. */
		TQuat(const TVector<T>& Axis, T AngleRad)
		{
			T S, C;
			// A quaternion holds the sine and cosine of half the angle: a quarter turn about Z
			// gives (0, 0, 0.7071, 0.7071). An axis that is not unit length gives a quaternion
			// that is not either.
			FMath::SinCos(&S, &C, AngleRad * (T)0.5);
			X = S * Axis.X; Y = S * Axis.Y; Z = S * Axis.Z; W = C;
		}
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TQuat(const TQuat<FArg>& From) : X((T)From.X), Y((T)From.Y), Z((T)From.Z), W((T)From.W) {}

		// Adds components, which does not combine rotations; operator* does that. The sum serves
		// for blending and needs normalizing afterwards.
		constexpr TQuat operator+(const TQuat& Q) const { return TQuat(X + Q.X, Y + Q.Y, Z + Q.Z, W + Q.W); }
		constexpr TQuat operator-(const TQuat& Q) const { return TQuat(X - Q.X, Y - Q.Y, Z - Q.Z, W - Q.W); }
		// Negates W as well, so the result is the same rotation; Inverse keeps W and turns the
		// other way.
		constexpr TQuat operator-() const { return TQuat(-X, -Y, -Z, -W); }
		TQuat& operator+=(const TQuat& Q) { X += Q.X; Y += Q.Y; Z += Q.Z; W += Q.W; return *this; }
		TQuat& operator-=(const TQuat& Q) { X -= Q.X; Y -= Q.Y; Z -= Q.Z; W -= Q.W; return *this; }
		/** The rotation Q followed by this one. */
		constexpr TQuat operator*(const TQuat& Q) const
		{
			return TQuat(
				W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y,
				W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
				W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W,
				W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z);
		}
		// Q goes on the right, so it is applied before the rotation held until now.
		TQuat& operator*=(const TQuat& Q) { *this = *this * Q; return *this; }
		TVector<T> operator*(const TVector<T>& V) const { return RotateVector(V); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TQuat operator*(FArg Scale) const { return TQuat(X * (T)Scale, Y * (T)Scale, Z * (T)Scale, W * (T)Scale); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TQuat& operator*=(FArg Scale) { X *= (T)Scale; Y *= (T)Scale; Z *= (T)Scale; W *= (T)Scale; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TQuat operator/(FArg Scale) const { const T Recip = (T)1 / (T)Scale; return TQuat(X * Recip, Y * Recip, Z * Recip, W * Recip); }
		// For unit quaternions this is the cosine of half the angle between them, negative when
		// the two lie on opposite signs.
		constexpr T operator|(const TQuat& Q) const { return X * Q.X + Y * Q.Y + Z * Q.Z + W * Q.W; }

		/** Exact comparison of the components (q and -q differ here; use Equals for orientations). */
		constexpr bool operator==(const TQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
		constexpr bool operator!=(const TQuat& Q) const { return !(*this == Q); }
		// Q is dereferenced without a test and must not be null.
		bool Identical(const TQuat* Q, uint32 /*PortFlags*/) const { return *this == *Q; }
		/** Equal as rotations: q and -q are the same rotation. */
		bool Equals(const TQuat& Q, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return (FMath::Abs(X - Q.X) <= Tolerance && FMath::Abs(Y - Q.Y) <= Tolerance && FMath::Abs(Z - Q.Z) <= Tolerance && FMath::Abs(W - Q.W) <= Tolerance)
				|| (FMath::Abs(X + Q.X) <= Tolerance && FMath::Abs(Y + Q.Y) <= Tolerance && FMath::Abs(Z + Q.Z) <= Tolerance && FMath::Abs(W + Q.W) <= Tolerance);
		}
		bool IsIdentity(T Tolerance = (T)UE_SMALL_NUMBER) const { return Equals(Identity, Tolerance); }

		void Normalize(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			const T SquareSum = SizeSquared();
			// The squared size is what meets the tolerance. A quaternion too small to give a
			// direction becomes the identity, and so does one containing NaN, since the comparison
			// is then false.
			if (SquareSum >= Tolerance)
			{
				const T Scale = FMath::InvSqrt(SquareSum);
				X *= Scale; Y *= Scale; Z *= Scale; W *= Scale;
			}
			else
			{
				*this = Identity;
			}
		}
		TQuat GetNormalized(T Tolerance = (T)UE_SMALL_NUMBER) const { TQuat Result(*this); Result.Normalize(Tolerance); return Result; }
		// The squared size is tested: W = 1.004 alone gives 1.008 and passes, while 1.01 gives
		// 1.0201 and fails.
		bool IsNormalized() const { return FMath::Abs((T)1 - SizeSquared()) < (T)UE_THRESH_QUAT_NORMALIZED; }
		T Size() const { return FMath::Sqrt(SizeSquared()); }
		constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z + W * W; }
		/** The rotation angle in radians (0..2 PI). */
		T GetAngle() const { return (T)2 * FMath::Acos(W); }
		void ToAxisAndAngle(TVector<T>& Axis, T& Angle) const { Angle = GetAngle(); Axis = GetRotationAxis(); }
		TVector<T> GetRotationAxis() const
		{
			const T SquareSum = X * X + Y * Y + Z * Z;
			// With almost no vector part there is no axis to recover. The X axis stands in, so
			// callers still get a unit vector.
			if (SquareSum < (T)UE_SMALL_NUMBER) { return TVector<T>::XAxisVector; }
			const T Scale = FMath::InvSqrt(SquareSum);
			return TVector<T>(X * Scale, Y * Scale, Z * Scale);
		}
		/** The opposite rotation (the conjugate of a unit quaternion). */
		constexpr TQuat Inverse() const { return TQuat(-X, -Y, -Z, W); }
		// Changes the sign of this quaternion but not its rotation, so that a plain component
		// blend with Other takes the shorter way round.
		void EnforceShortestArcWith(const TQuat& Other)
		{
			if ((*this | Other) < 0) { X = -X; Y = -Y; Z = -Z; W = -W; }
		}
		TVector<T> RotateVector(const TVector<T>& V) const
		{
			// V' = V + 2W(Q x V) + 2Q x (Q x V), with Q the vector part.
			const TVector<T> Q(X, Y, Z);
			// TT is used twice below, so two cross products are enough. For a quarter turn about Z
			// and V = (1, 0, 0), TT is (0, 1.4142, 0), and the sum is (1, 0, 0) + (0, 1, 0) + (-1,
			// 0, 0) = (0, 1, 0).
			const TVector<T> TT = TVector<T>::CrossProduct(Q, V) * (T)2;
			return V + TT * W + TVector<T>::CrossProduct(Q, TT);
		}
		TVector<T> UnrotateVector(const TVector<T>& V) const
		{
			// Negating the vector part gives the inverse rotation; the rest is the same sum as in
			// RotateVector.
			const TVector<T> Q(-X, -Y, -Z);
			const TVector<T> TT = TVector<T>::CrossProduct(Q, V) * (T)2;
			return V + TT * W + TVector<T>::CrossProduct(Q, TT);
		}
		TVector<T> GetAxisX() const { return RotateVector(TVector<T>(1, 0, 0)); }
		TVector<T> GetAxisY() const { return RotateVector(TVector<T>(0, 1, 0)); }
		TVector<T> GetAxisZ() const { return RotateVector(TVector<T>(0, 0, 1)); }
		TVector<T> GetForwardVector() const { return GetAxisX(); }
		TVector<T> GetRightVector() const { return GetAxisY(); }
		TVector<T> GetUpVector() const { return GetAxisZ(); }
		TVector<T> Vector() const { return GetAxisX(); }
		/** The angle in radians between the two rotations. */
		T AngularDistance(const TQuat& Q) const
		{
			// The product is the cosine of half the angle, and 2 * d * d - 1 doubles that angle.
			// Squaring drops the sign, so q and -q are at distance 0; a product of 0.7071 gives a
			// quarter turn.
			const T InnerProd = *this | Q;
			return FMath::Acos((T)2 * InnerProd * InnerProd - (T)1);
		}
		bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z) || !FMath::IsFinite(W); }

		TRotator<T> Rotator() const
		{
			// This is half the sine of the pitch, so it runs from -0.5 to 0.5 for a unit
			// quaternion.
			const T SingularityTest = Z * X - W * Y;
			const T YawY = (T)2 * (W * Z + X * Y);
			const T YawX = (T)1 - (T)2 * (Y * Y + Z * Z);
			// Near the poles pitch is +-90 and yaw and roll are no longer independent: roll takes the rest.
			const T SingularityThreshold = (T)0.4999995;
			const T RadToDeg = (T)(180.0 / UE_DOUBLE_PI);
			TRotator<T> Result;
			// Yaw comes first because both pole branches work out roll from it.
			Result.Yaw = FMath::Atan2(YawY, YawX) * RadToDeg;
			if (SingularityTest < -SingularityThreshold)
			{
				Result.Pitch = -90;
				// Roll is combined from two angles here and may pass a half turn, so it is brought
				// back into the normal range.
				Result.Roll = TRotator<T>::NormalizeAxis(-Result.Yaw - (T)2 * FMath::Atan2(X, W) * RadToDeg);
			}
			else if (SingularityTest > SingularityThreshold)
			{
				Result.Pitch = 90;
				Result.Roll = TRotator<T>::NormalizeAxis(Result.Yaw - (T)2 * FMath::Atan2(X, W) * RadToDeg);
			}
			else
			{
				Result.Pitch = FMath::Asin((T)2 * SingularityTest) * RadToDeg;
				// The minus sign follows this rotator's roll direction, where positive roll gives
				// a negative X: X = -0.2588 and W = 0.9659 give Atan2(0.5, 0.866), a roll of 30.
				Result.Roll = FMath::Atan2((T)-2 * (W * X + Y * Z), (T)1 - (T)2 * (X * X + Y * Y)) * RadToDeg;
			}
			return Result;
		}
		/** Euler angles in degrees: X is roll, Y pitch, Z yaw. */
		TVector<T> Euler() const { return Rotator().Euler(); }
		static TQuat MakeFromEuler(const TVector<T>& Euler) { return TRotator<T>::MakeFromEuler(Euler).Quaternion(); }
		static TQuat MakeFromRotator(const TRotator<T>& R) { return R.Quaternion(); }

		/** The smallest rotation that turns the unit vector A into the unit vector B. */
		static TQuat FindBetweenNormals(const TVector<T>& A, const TVector<T>& B) { return FindBetweenHelper(A, B, (T)1); }
		// The lengths enter only through their product, so the inputs need not be unit length and
		// one square root covers both.
		static TQuat FindBetweenVectors(const TVector<T>& A, const TVector<T>& B) { return FindBetweenHelper(A, B, FMath::Sqrt(A.SizeSquared() * B.SizeSquared())); }
		static TQuat FindBetween(const TVector<T>& A, const TVector<T>& B) { return FindBetweenVectors(A, B); }

		/** Spherical interpolation along the shortest arc; the result is normalized. */
		static TQuat Slerp(const TQuat& Quat1, const TQuat& Quat2, T Slerp) { return Slerp_NotNormalized(Quat1, Quat2, Slerp).GetNormalized(); }
		static TQuat Slerp_NotNormalized(const TQuat& Quat1, const TQuat& Quat2, T Slerp)
		{
			const T RawCosom = Quat1 | Quat2;
			// A negative product means the two are more than half a turn apart as stored; using
			// its size measures the shorter arc.
			const T Cosom = RawCosom >= 0 ? RawCosom : -RawCosom;
			T Scale0, Scale1;
			if (Cosom < (T)0.9999)
			{
				// The cutoff above keeps Sin(Omega) away from zero. For rotations 90 degrees
				// apart, Omega is 45 degrees, and Slerp = 0.5 weighs each side 0.3827 / 0.7071 =
				// 0.5412.
				const T Omega = FMath::Acos(Cosom);
				const T InvSin = (T)1 / FMath::Sin(Omega);
				Scale0 = FMath::Sin(((T)1 - Slerp) * Omega) * InvSin;
				Scale1 = FMath::Sin(Slerp * Omega) * InvSin;
			}
			else
			{
				// Nearly the same rotation: plain interpolation is exact enough and stable.
				Scale0 = (T)1 - Slerp;
				Scale1 = Slerp;
			}
			// Flips the share of Quat2 when the signs were opposite, to match the shorter arc
			// measured above.
			Scale1 = RawCosom >= 0 ? Scale1 : -Scale1;
			return TQuat(Scale0 * Quat1.X + Scale1 * Quat2.X, Scale0 * Quat1.Y + Scale1 * Quat2.Y,
				Scale0 * Quat1.Z + Scale1 * Quat2.Z, Scale0 * Quat1.W + Scale1 * Quat2.W);
		}
		static TQuat FastLerp(const TQuat& A, const TQuat& B, T Alpha)
		{
			const T DotResult = A | B;
			const T Bias = DotResult >= 0 ? (T)1 : (T)-1;
			// The sign goes on A, so at Alpha 0 the result may be -A, which is the same rotation.
			// The result is not normalized, and the turning speed is not constant across Alpha.
			return (B * Alpha) + (A * (Bias * ((T)1 - Alpha)));
		}
		static T Error(const TQuat& Q1, const TQuat& Q2)
		{
			// Runs from 0 for the same rotation to 0.5 for a half turn; a quarter turn gives
			// 0.7854 / PI = 0.25. Taking the size of the product treats q and -q alike.
			const T Cosom = FMath::Abs(Q1 | Q2);
			return FMath::Abs(Cosom) < (T)0.9999999 ? FMath::Acos(Cosom) * (T)(1.0 / UE_DOUBLE_PI) : (T)0;
		}
		static T ErrorAutoNormalize(const TQuat& A, const TQuat& B) { return Error(A.GetNormalized(), B.GetNormalized()); }

		/** "X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000" */
		FString ToString() const { return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W); }
		bool InitFromString(const FString& InSourceString)
		{
			double InX = 0, InY = 0, InZ = 0, InW = 1;
			// Parsing stops at the first missing component. Values already read are then dropped
			// and the identity is stored, so the quaternion is not left half filled. The numbers
			// are used as written, without normalizing.
			const bool bSuccessful = FParse::Value(*InSourceString, TEXT("X="), InX)
				&& FParse::Value(*InSourceString, TEXT("Y="), InY)
				&& FParse::Value(*InSourceString, TEXT("Z="), InZ)
				&& FParse::Value(*InSourceString, TEXT("W="), InW);
			*this = bSuccessful ? TQuat((T)InX, (T)InY, (T)InZ, (T)InW) : Identity;
			return bSuccessful;
		}

	private:
		static TQuat FindBetweenHelper(const TVector<T>& A, const TVector<T>& B, T NormAB)
		{
			// Real is |A||B|(1 + cos) and the cross product has length |A||B| sin, which is
			// already the ratio of a half-angle quaternion. (1, 0, 0) to (0, 1, 0) gives (0, 0, 1,
			// 1), normalized to (0, 0, 0.7071, 0.7071).
			T Real = NormAB + TVector<T>::DotProduct(A, B);
			TQuat Result;
			// The limit scales with NormAB, so the choice does not depend on how long the vectors
			// are. In FindBetweenVectors a zero vector passes as 0 >= 0, and Normalize then turns
			// the zero quaternion into the identity.
			if (Real >= (T)1e-6 * NormAB)
			{
				const TVector<T> Axis = TVector<T>::CrossProduct(A, B);
				Result = TQuat(Axis.X, Axis.Y, Axis.Z, Real);
			}
			else
			{
				// Opposite directions: turn half way round any axis orthogonal to A.
				const T AX = FMath::Abs(A.X), AY = FMath::Abs(A.Y), AZ = FMath::Abs(A.Z);
				// Picks a basis that is not parallel to A, since the cross product would otherwise
				// vanish. A = (1, 0, 0) takes Y, which gives a half turn about Z.
				const TVector<T> Basis = (AX > AY && AX > AZ) ? TVector<T>::YAxisVector : -TVector<T>::XAxisVector;
				const TVector<T> Axis = TVector<T>::CrossProduct(A, Basis);
				Result = TQuat(Axis.X, Axis.Y, Axis.Z, 0);
			}
			// Needed in both branches: it brings the raw components to unit length.
			Result.Normalize();
			return Result;
		}
	};

	template <typename T> inline const TQuat<T> TQuat<T>::Identity(0, 0, 0, 1);

	template <typename T>
	inline uint32 GetTypeHash(const TQuat<T>& Q)
	{
		// Hashes the components in order, in line with operator==, so q and -q are different keys.
		return HashCombine(HashCombine(HashCombine(::GetTypeHash(Q.X), ::GetTypeHash(Q.Y)), ::GetTypeHash(Q.Z)), ::GetTypeHash(Q.W));
	}

	template <typename T>
	inline TQuat<T> TRotator<T>::Quaternion() const
	{
		const T HalfDegToRad = (T)(UE_DOUBLE_PI / 360.0);
		T SP, SY, SR, CP, CY, CR;
		// Whole turns are removed before halving: 450 becomes 90, then a half angle of 45.
		// Dropping one full turn may flip the sign of all four components, which leaves the
		// rotation the same.
		FMath::SinCos(&SP, &CP, FMath::Fmod(Pitch, (T)360) * HalfDegToRad);
		FMath::SinCos(&SY, &CY, FMath::Fmod(Yaw, (T)360) * HalfDegToRad);
		FMath::SinCos(&SR, &CR, FMath::Fmod(Roll, (T)360) * HalfDegToRad);
		return TQuat<T>(
			CR * SP * SY - SR * CP * CY,
			-CR * SP * CY - SR * CP * SY,
			CR * CP * SY - SR * SP * CY,
			CR * CP * CY + SR * SP * SY);
	}

	template <typename T>
	inline TRotator<T>::TRotator(const TQuat<T>& Quat) { *this = Quat.Rotator(); }

	template <typename T>
	inline TQuat<T> TVector<T>::ToOrientationQuat() const
	{
		// The same formula as TRotator::Quaternion with roll 0, kept in radians throughout. The
		// vector's length cancels in both Atan2 calls, and a zero vector gives angles of 0 and so
		// the identity.
		const T YawRad = FMath::Atan2(Y, X);
		const T PitchRad = FMath::Atan2(Z, FMath::Sqrt(X * X + Y * Y));
		T SP, SY, CP, CY;
		FMath::SinCos(&SP, &CP, PitchRad * (T)0.5);
		FMath::SinCos(&SY, &CY, YawRad * (T)0.5);
		return TQuat<T>(SP * SY, -SP * CY, CP * SY, CP * CY);
	}

	// These three use X, Y and Z only; W is dropped and not divided by.
	template <typename T>
	inline TRotator<T> TVector4<T>::Rotation() const { return TVector<T>(X, Y, Z).Rotation(); }
	template <typename T>
	inline TRotator<T> TVector4<T>::ToOrientationRotator() const { return TVector<T>(X, Y, Z).ToOrientationRotator(); }
	template <typename T>
	inline TQuat<T> TVector4<T>::ToOrientationQuat() const { return TVector<T>(X, Y, Z).ToOrientationQuat(); }

	// Builds the quaternion on each call; to turn many vectors, convert once and use the
	// quaternion.
	template <typename T>
	inline TVector<T> TRotator<T>::RotateVector(const TVector<T>& V) const { return Quaternion().RotateVector(V); }
	template <typename T>
	inline TVector<T> TRotator<T>::UnrotateVector(const TVector<T>& V) const { return Quaternion().UnrotateVector(V); }
	// The three angles are applied in a fixed order, so negating each one is not the inverse in
	// general. Inverting the quaternion and reading the angles back is.
	template <typename T>
	inline TRotator<T> TRotator<T>::GetInverse() const { return Quaternion().Inverse().Rotator(); }
}
