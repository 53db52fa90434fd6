// TVector: a point or direction in 3D (FVector in double, FVector3f in float). The engine's space is
// left-handed with Z up, in centimetres: X forward, Y right, Z up.
#pragma once

#include <type_traits>
#include "Containers/UnrealString.h"
#include "Math/Axis.h"
#include "Math/IntPoint.h"
#include "Math/MathFwd.h"
#include "Math/UnrealMathUtility.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Parse.h"
#include "Templates/TypeHash.h"

namespace UE::Math
{
	// Three components held by value, with the operations built in layers: distances, lengths and
	// projections rest on the dot product or sums of squares, and normalization rests on the
	// squared length and InvSqrt. Methods named Unsafe skip the length test and need a vector that
	// is not zero, while the Safe ones return a fallback. Many functions take a normal or axis
	// that must already be unit length and do not check it. Most operations return a new vector;
	// the compound operators, the setters, Normalize and InitFromString change this one.
	template <typename T>
	struct TVector
	{
		// Normalization and scalar division multiply by a reciprocal, which would truncate to zero
		// in an integer type.
		static_assert(std::is_floating_point_v<T>, "TVector holds float or double");
		using FReal = T;

		// The index operator counts from X to reach Y and Z, so these three must stay adjacent, in
		// this order and of one type. The zero initializers also serve the constructors that set
		// nothing.
		T X = 0;
		T Y = 0;
		T Z = 0;

		// Declared here and defined after the struct, because the type is still incomplete at this
		// point and cannot hold objects of itself.
		static const TVector ZeroVector;
		static const TVector OneVector;
		static const TVector UpVector;
		static const TVector DownVector;
		static const TVector ForwardVector;
		static const TVector BackwardVector;
		static const TVector RightVector;
		static const TVector LeftVector;
		static const TVector XAxisVector;
		static const TVector YAxisVector;
		static const TVector ZAxisVector;

		constexpr TVector() = default;
		// Explicit, so a bare number does not silently turn into a vector with three equal
		// components.
		explicit constexpr TVector(T InF) : X(InF), Y(InF), Z(InF) {}
		constexpr TVector(T InX, T InY, T InZ) : X(InX), Y(InY), Z(InZ) {}
		explicit constexpr TVector(EForceInit) {}
		// The member initializers still run, so this yields zeros just as EForceInit does.
		explicit constexpr TVector(ENoInit) {}
		TVector(const TVector2<T>& V, T InZ);
		explicit TVector(const TVector4<T>& V);
		explicit TVector(const FLinearColor& Color);
		explicit TVector(const FIntVector& V);
		explicit TVector(const FIntPoint& P);

		/** Converts between float and double vectors. */
		template <typename FArg, std::enable_if_t<!std::is_same_v<T, FArg>, int> = 0>
		explicit constexpr TVector(const TVector<FArg>& From) : X((T)From.X), Y((T)From.Y), Z((T)From.Z) {}

		static constexpr T DotProduct(const TVector& A, const TVector& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }
		// Order matters, since swapping A and B negates the result. X axis ^ Y axis gives (0, 0,
		// 1), so forward ^ right is up.
		static constexpr TVector CrossProduct(const TVector& A, const TVector& B)
		{
			return TVector(A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X);
		}
		static T Dist(const TVector& A, const TVector& B) { return FMath::Sqrt(DistSquared(A, B)); }
		static T Distance(const TVector& A, const TVector& B) { return Dist(A, B); }
		// Avoids the square root, which suits comparisons; compare it with a squared radius.
		static constexpr T DistSquared(const TVector& A, const TVector& B) { return FMath::Square(B.X - A.X) + FMath::Square(B.Y - A.Y) + FMath::Square(B.Z - A.Z); }
		static T DistXY(const TVector& A, const TVector& B) { return FMath::Sqrt(DistSquaredXY(A, B)); }
		static T Dist2D(const TVector& A, const TVector& B) { return DistXY(A, B); }
		static constexpr T DistSquaredXY(const TVector& A, const TVector& B) { return FMath::Square(B.X - A.X) + FMath::Square(B.Y - A.Y); }
		static constexpr T DistSquared2D(const TVector& A, const TVector& B) { return DistSquaredXY(A, B); }
		static TVector Min(const TVector& A, const TVector& B) { return A.ComponentMin(B); }
		static TVector Max(const TVector& A, const TVector& B) { return A.ComponentMax(B); }
		/** The signed distance of Point from the plane through PlaneBase with the (unit) PlaneNormal. */
		static T PointPlaneDist(const TVector& Point, const TVector& PlaneBase, const TVector& PlaneNormal) { return (Point - PlaneBase) | PlaneNormal; }
		// Steps back along the normal by the signed distance: (3, 4, 5) with a base of (0, 0, 2)
		// and a normal of (0, 0, 1) is 3 away and lands on (3, 4, 2). A normal that is not unit
		// length would scale that step wrongly.
		static TVector PointPlaneProject(const TVector& Point, const TVector& PlaneBase, const TVector& PlaneNormal)
		{
			return Point - PointPlaneDist(Point, PlaneBase, PlaneNormal) * PlaneNormal;
		}
		// Treats V as a direction, so no base point is needed. PlaneNormal must be unit length,
		// because ProjectOnToNormal does not divide by its length.
		static TVector VectorPlaneProject(const TVector& V, const TVector& PlaneNormal) { return V - V.ProjectOnToNormal(PlaneNormal); }
		// For unit vectors the default threshold allows about one degree. The absolute value makes
		// opposite directions count as parallel; Coincident leaves it out and so needs the same
		// direction.
		static bool Parallel(const TVector& Normal1, const TVector& Normal2, T ParallelCosineThreshold = (T)0.999845) { return FMath::Abs(Normal1 | Normal2) >= ParallelCosineThreshold; }
		static bool Coincident(const TVector& Normal1, const TVector& Normal2, T ParallelCosineThreshold = (T)0.999845) { return (Normal1 | Normal2) >= ParallelCosineThreshold; }
		// The dot product of unit vectors is near zero close to a right angle; the default allows
		// about one degree either side.
		static bool Orthogonal(const TVector& Normal1, const TVector& Normal2, T OrthogonalCosineThreshold = (T)0.017455) { return FMath::Abs(Normal1 | Normal2) <= OrthogonalCosineThreshold; }
		static bool Coplanar(const TVector& Base1, const TVector& Normal1, const TVector& Base2, const TVector& Normal2, T ParallelCosineThreshold = (T)0.999845)
		{
			// Parallel normals alone also describe two separate planes, so the second test checks
			// that Base2 lies on the first plane. Normal1 must be unit length for that distance to
			// be true.
			if (!Parallel(Normal1, Normal2, ParallelCosineThreshold)) { return false; }
			return FMath::Abs(PointPlaneDist(Base2, Base1, Normal1)) <= (T)UE_KINDA_SMALL_NUMBER;
		}
		// The signed volume of the box spanned by the three vectors: zero when they lie in one
		// plane, and negated when two of them are swapped.
		static T Triple(const TVector& X, const TVector& Y, const TVector& Z) { return X | (Y ^ Z); }
		/** Radians to degrees, per component. */
		static TVector RadiansToDegrees(const TVector& RadVector) { return RadVector * (T)(180.0 / UE_DOUBLE_PI); }
		static TVector DegreesToRadians(const TVector& DegVector) { return DegVector * (T)(UE_DOUBLE_PI / 180.0); }

		// As operators, ^ and | bind more loosely than arithmetic and comparisons. A | B + C means
		// A | (B + C), and a test such as (A | B) >= Limit needs its parentheses.
		constexpr TVector operator^(const TVector& V) const { return CrossProduct(*this, V); }
		constexpr TVector Cross(const TVector& V) const { return CrossProduct(*this, V); }
		constexpr T operator|(const TVector& V) const { return DotProduct(*this, V); }
		constexpr T Dot(const TVector& V) const { return DotProduct(*this, V); }

		constexpr TVector operator+(const TVector& V) const { return TVector(X + V.X, Y + V.Y, Z + V.Z); }
		constexpr TVector operator-(const TVector& V) const { return TVector(X - V.X, Y - V.Y, Z - V.Z); }
		// Multiplies component by component; use | for the dot product.
		constexpr TVector operator*(const TVector& V) const { return TVector(X * V.X, Y * V.Y, Z * V.Z); }
		constexpr TVector operator/(const TVector& V) const { return TVector(X / V.X, Y / V.Y, Z / V.Z); }
		constexpr TVector operator-() const { return TVector(-X, -Y, -Z); }
		// The scalar operators are templates so that V * 2 works with an int without a clash of
		// conversions. Limiting them to arithmetic types leaves vector operands to the overloads
		// above.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector operator+(FArg Bias) const { return TVector(X + (T)Bias, Y + (T)Bias, Z + (T)Bias); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector operator-(FArg Bias) const { return TVector(X - (T)Bias, Y - (T)Bias, Z - (T)Bias); }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		constexpr TVector operator*(FArg Scale) const { return TVector(X * (T)Scale, Y * (T)Scale, Z * (T)Scale); }
		// One division and three multiplications, so the last digit can differ from dividing each
		// component. Scale is cast to T first, which prevents integer division. A zero Scale gives
		// infinite components, or NaN where the component was 0.
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector operator/(FArg Scale) const { const T RScale = (T)1 / (T)Scale; return TVector(X * RScale, Y * RScale, Z * RScale); }

		TVector& operator+=(const TVector& V) { X += V.X; Y += V.Y; Z += V.Z; return *this; }
		TVector& operator-=(const TVector& V) { X -= V.X; Y -= V.Y; Z -= V.Z; return *this; }
		TVector& operator*=(const TVector& V) { X *= V.X; Y *= V.Y; Z *= V.Z; return *this; }
		TVector& operator/=(const TVector& V) { X /= V.X; Y /= V.Y; Z /= V.Z; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector& operator*=(FArg Scale) { X *= (T)Scale; Y *= (T)Scale; Z *= (T)Scale; return *this; }
		template <typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
		TVector& operator/=(FArg Scale) { const T RV = (T)1 / (T)Scale; X *= RV; Y *= RV; Z *= RV; return *this; }

		// Exact comparison, so a vector holding NaN is not equal even to itself. Use Equals for
		// computed values.
		constexpr bool operator==(const TVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
		constexpr bool operator!=(const TVector& V) const { return !(*this == V); }
		// Tolerance applies to each component separately, so the accepted region is a cube and not
		// a sphere.
		bool Equals(const TVector& V, T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance && FMath::Abs(Z - V.Z) <= Tolerance;
		}
		bool AllComponentsEqual(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			// All three pairs are needed, since closeness does not carry over: with a tolerance of
			// 1, X = 1 is close to both Y = 0 and Z = 2, but those two are 2 apart.
			return FMath::Abs(X - Y) <= Tolerance && FMath::Abs(X - Z) <= Tolerance && FMath::Abs(Y - Z) <= Tolerance;
		}

		T& operator[](int32 Index) { check(Index >= 0 && Index < 3); return (&X)[Index]; }
		T operator[](int32 Index) const { check(Index >= 0 && Index < 3); return (&X)[Index]; }
		T& Component(int32 Index) { return (*this)[Index]; }
		T Component(int32 Index) const { return (*this)[Index]; }
		T GetComponentForAxis(EAxis::Type Axis) const
		{
			switch (Axis)
			{
			case EAxis::X: return X;
			case EAxis::Y: return Y;
			case EAxis::Z: return Z;
			// An axis other than X, Y or Z reads as 0 here and is ignored by SetComponentForAxis,
			// with no error in either case.
			default: return 0;
			}
		}
		void SetComponentForAxis(EAxis::Type Axis, T Component)
		{
			switch (Axis)
			{
			case EAxis::X: X = Component; break;
			case EAxis::Y: Y = Component; break;
			case EAxis::Z: Z = Component; break;
			default: break;
			}
		}

		void Set(T InX, T InY, T InZ) { X = InX; Y = InY; Z = InZ; }
		// Compares signed values: for (-5, 2, 3) this gives 3, while GetAbsMax gives 5.
		T GetMax() const { return FMath::Max3(X, Y, Z); }
		T GetAbsMax() const { return FMath::Max3(FMath::Abs(X), FMath::Abs(Y), FMath::Abs(Z)); }
		T GetMin() const { return FMath::Min3(X, Y, Z); }
		T GetAbsMin() const { return FMath::Min3(FMath::Abs(X), FMath::Abs(Y), FMath::Abs(Z)); }
		// Chooses per component, so the result may equal neither input: (1, 5, 2) and (3, 4, 9)
		// give (1, 4, 2).
		TVector ComponentMin(const TVector& Other) const { return TVector(FMath::Min(X, Other.X), FMath::Min(Y, Other.Y), FMath::Min(Z, Other.Z)); }
		TVector ComponentMax(const TVector& Other) const { return TVector(FMath::Max(X, Other.X), FMath::Max(Y, Other.Y), FMath::Max(Z, Other.Z)); }
		TVector GetAbs() const { return TVector(FMath::Abs(X), FMath::Abs(Y), FMath::Abs(Z)); }

		T Size() const { return FMath::Sqrt(SizeSquared()); }
		T Length() const { return Size(); }
		constexpr T SizeSquared() const { return X * X + Y * Y + Z * Z; }
		constexpr T SquaredLength() const { return SizeSquared(); }
		T Size2D() const { return FMath::Sqrt(X * X + Y * Y); }
		constexpr T SizeSquared2D() const { return X * X + Y * Y; }

		bool IsNearlyZero(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const
		{
			return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance && FMath::Abs(Z) <= Tolerance;
		}
		constexpr bool IsZero() const { return X == 0 && Y == 0 && Z == 0; }
		// The tolerance applies to the squared length, where an error in the length counts about
		// double: a length of 1.001 squares to 1.002001 and fails the default.
		bool IsUnit(T LengthSquaredTolerance = (T)UE_KINDA_SMALL_NUMBER) const { return FMath::Abs((T)1 - SizeSquared()) < LengthSquaredTolerance; }
		/** Within the engine's threshold for a normalized vector (0.01 of squared length). */
		bool IsNormalized() const { return FMath::Abs((T)1 - SizeSquared()) < (T)0.01; }
		bool IsUniform(T Tolerance = (T)UE_KINDA_SMALL_NUMBER) const { return AllComponentsEqual(Tolerance); }

		/** Scales to unit length in place; false (and unchanged) when too short to normalize. */
		bool Normalize(T Tolerance = (T)UE_SMALL_NUMBER)
		{
			// Tolerance is compared with the squared length, so the default of 1e-8 corresponds to
			// a length of 1e-4. NaN fails the comparison and returns false.
			const T SquareSum = SizeSquared();
			if (SquareSum > Tolerance)
			{
				const T Scale = FMath::InvSqrt(SquareSum);
				X *= Scale; Y *= Scale; Z *= Scale;
				return true;
			}
			return false;
		}
		// A zero vector gives NaN, because zero is multiplied by an infinite scale. Use it where
		// the length is known not to be zero.
		TVector GetUnsafeNormal() const { const T Scale = FMath::InvSqrt(SizeSquared()); return TVector(X * Scale, Y * Scale, Z * Scale); }
		/** The unit vector, or ResultIfZero when the vector is too short. */
		TVector GetSafeNormal(T Tolerance = (T)UE_SMALL_NUMBER, const TVector& ResultIfZero = ZeroVector) const
		{
			const T SquareSum = SizeSquared();
			// Returns an exact unit vector untouched, which saves the square root.
			if (SquareSum == (T)1) { return *this; }
			// As in Normalize, the tolerance is a squared length. NaN passes this test and carries
			// through to the result.
			if (SquareSum < Tolerance) { return ResultIfZero; }
			const T Scale = FMath::InvSqrt(SquareSum);
			return TVector(X * Scale, Y * Scale, Z * Scale);
		}
		TVector GetSafeNormal2D(T Tolerance = (T)UE_SMALL_NUMBER, const TVector& ResultIfZero = ZeroVector) const
		{
			const T SquareSum = X * X + Y * Y;
			// Here the XY part is already unit length, but Z must still be dropped.
			if (SquareSum == (T)1) { return Z == 0 ? *this : TVector(X, Y, 0); }
			// ResultIfZero is returned as given, including its Z.
			if (SquareSum < Tolerance) { return ResultIfZero; }
			const T Scale = FMath::InvSqrt(SquareSum);
			return TVector(X * Scale, Y * Scale, 0);
		}
		void ToDirectionAndLength(TVector& OutDir, T& OutLength) const
		{
			// The length is reported even when it is too small for a direction, so a zero OutDir
			// can come with a tiny non-zero OutLength. The threshold here is compared with the
			// length itself, not its square.
			OutLength = Size();
			if (OutLength > (T)UE_SMALL_NUMBER) { OutDir = *this * ((T)1 / OutLength); }
			else { OutDir = ZeroVector; }
		}
		/** Per component: 1 for zero or more, -1 below zero. */
		TVector GetSignVector() const { return TVector(X >= 0 ? (T)1 : (T)-1, Y >= 0 ? (T)1 : (T)-1, Z >= 0 ? (T)1 : (T)-1); }
		// Scales so that Z becomes 1: (4, 6, 2) gives (2, 3, 1). Z must not be zero.
		TVector Projection() const { const T RZ = (T)1 / Z; return TVector(X * RZ, Y * RZ, 1); }
		TVector GetUnsafeNormal2D() const { const T Scale = FMath::InvSqrt(X * X + Y * Y); return TVector(X * Scale, Y * Scale, 0); }
		// Dividing by A | A lets A have a length other than 1: (3, 4, 0) onto (2, 0, 0) is A * 6 /
		// 4, which is (3, 0, 0). A zero A gives NaN. ProjectOnToNormal saves the division but
		// needs a unit normal.
		TVector ProjectOnTo(const TVector& A) const { return A * ((*this | A) / (A | A)); }
		TVector ProjectOnToNormal(const TVector& Normal) const { return Normal * (*this | Normal); }
		TVector GetClampedToSize(T Min, T Max) const
		{
			T VecMax = Size();
			// A vector too short to have a direction stays zero, even when Min is above zero.
			// Otherwise (3, 4, 0) clamped to 10..20 keeps its direction and becomes (6, 8, 0).
			const TVector VecDir = VecMax > (T)UE_SMALL_NUMBER ? *this / VecMax : ZeroVector;
			VecMax = FMath::Clamp(VecMax, Min, Max);
			return VecMax * VecDir;
		}
		TVector GetClampedToMaxSize(T MaxSize) const
		{
			// Catches negative limits too, whose square below would otherwise look like a valid
			// positive limit.
			if (MaxSize < (T)UE_KINDA_SMALL_NUMBER) { return ZeroVector; }
			const T VSq = SizeSquared();
			// Comparing squares spares vectors within the limit the square root. For (30, 40, 0)
			// and a limit of 5 the scale is 5 / 50, giving (3, 4, 0).
			if (VSq > MaxSize * MaxSize) { return *this * (MaxSize * FMath::InvSqrt(VSq)); }
			return *this;
		}
		TVector BoundToCube(T Radius) const
		{
			return TVector(FMath::Clamp(X, -Radius, Radius), FMath::Clamp(Y, -Radius, Radius), FMath::Clamp(Z, -Radius, Radius));
		}
		TVector BoundToBox(const TVector& Min, const TVector& Max) const
		{
			return TVector(FMath::Clamp(X, Min.X, Max.X), FMath::Clamp(Y, Min.Y, Max.Y), FMath::Clamp(Z, Min.Z, Max.Z));
		}
		TVector Reciprocal() const
		{
			// Zero maps to a large finite number instead of infinity, so a later multiplication by
			// zero gives 0 and not NaN.
			return TVector(X != 0 ? (T)1 / X : (T)UE_BIG_NUMBER, Y != 0 ? (T)1 / Y : (T)UE_BIG_NUMBER, Z != 0 ? (T)1 / Z : (T)UE_BIG_NUMBER);
		}
		/** This vector reflected about the plane of the (unit) normal. */
		TVector MirrorByVector(const TVector& MirrorNormal) const { return *this - MirrorNormal * ((T)2 * (*this | MirrorNormal)); }
		TVector MirrorByPlane(const TPlane<T>& Plane) const;
		/** Rotated by AngleDeg degrees about the (unit) Axis. */
		TVector RotateAngleAxis(T AngleDeg, const TVector& Axis) const { return RotateAngleAxisRad(FMath::DegreesToRadians(AngleDeg), Axis); }
		// Applies the axis-angle rotation matrix directly. With Axis (0, 0, 1) and a quarter turn,
		// (1, 0, 0) becomes (0, 1, 0), so a positive angle about up turns forward to the right. An
		// axis that is not unit length distorts the result.
		TVector RotateAngleAxisRad(T AngleRad, const TVector& Axis) const
		{
			T S, C;
			FMath::SinCos(&S, &C, AngleRad);
			const T XX = Axis.X * Axis.X, YY = Axis.Y * Axis.Y, ZZ = Axis.Z * Axis.Z;
			const T XY = Axis.X * Axis.Y, YZ = Axis.Y * Axis.Z, ZX = Axis.Z * Axis.X;
			const T XS = Axis.X * S, YS = Axis.Y * S, ZS = Axis.Z * S;
			const T OMC = (T)1 - C;
			return TVector(
				(OMC * XX + C) * X + (OMC * XY - ZS) * Y + (OMC * ZX + YS) * Z,
				(OMC * XY + ZS) * X + (OMC * YY + C) * Y + (OMC * YZ - XS) * Z,
				(OMC * ZX - YS) * X + (OMC * YZ + XS) * Y + (OMC * ZZ + C) * Z);
		}
		/** Two unit vectors that make an orthonormal basis with this (unit) vector. */
		void FindBestAxisVectors(TVector& Axis1, TVector& Axis2) const
		{
			const T NX = FMath::Abs(X), NY = FMath::Abs(Y), NZ = FMath::Abs(Z);
			// Starts from an axis well away from this vector: the X axis when Z dominates,
			// otherwise the Z axis. A nearly parallel start would leave almost nothing after the
			// next step.
			if (NZ > NX && NZ > NY) { Axis1 = TVector(1, 0, 0); }
			else { Axis1 = TVector(0, 0, 1); }
			// Removes the part of Axis1 that lies along this vector, leaving a perpendicular one
			// that is then scaled to unit length. The cross product of two perpendicular unit
			// vectors needs no scaling.
			TVector Tmp = Axis1 - *this * (Axis1 | *this);
			Axis1 = Tmp.GetSafeNormal();
			Axis2 = Axis1 ^ *this;
		}
		/** The angle of the XY part from the X axis, in radians (-PI..PI). */
		T HeadingAngle() const
		{
			TVector PlaneDir = *this;
			PlaneDir.Z = 0;
			PlaneDir = PlaneDir.GetSafeNormal();
			// Acos covers just 0..PI and cannot tell left from right, so the sign of Y supplies
			// the side: (0, -1, 0) gives half of PI and then its negative. A vector with no XY
			// part normalizes to zero and so reads as half of PI.
			T Angle = FMath::Acos(PlaneDir.X);
			if (PlaneDir.Y < 0) { Angle *= (T)-1; }
			return Angle;
		}
		// B is taken by value because it is flattened and normalized here. An input with almost no
		// XY part is left unnormalized, so the result is then close to 0.
		T CosineAngle2D(TVector B) const
		{
			TVector A(*this);
			A.Z = 0; B.Z = 0;
			A.Normalize(); B.Normalize();
			return A | B;
		}
		// Also true for infinite components, not just NaN.
		bool ContainsNaN() const { return !FMath::IsFinite(X) || !FMath::IsFinite(Y) || !FMath::IsFinite(Z); }

		/** The rotation that points the X axis along this vector (no roll). */
		TRotator<T> Rotation() const;
		TRotator<T> ToOrientationRotator() const;
		TQuat<T> ToOrientationQuat() const;
		/** Spherical coordinates (theta from +Z, phi from +X) of this unit vector. */
		TVector2<T> UnitCartesianToSpherical() const;

		/** "X=1.000 Y=2.000 Z=3.000" */
		FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z); }
		/** "V(X=1.00, Z=3.00)": only the components that are not nearly zero. */
		FString ToCompactString() const
		{
			// This test allows 1e-4 per component, while the one in the loop uses the much smaller
			// FMath default. At least one component therefore gets printed below, and a small one
			// beside a large one can appear as 0.00.
			if (IsNearlyZero()) { return FString(TEXT("V(0)")); }
			FString Out(TEXT("V("));
			bool bFirst = true;
			const TCHAR* const Formats[3] = {TEXT("X=%.2f"), TEXT("Y=%.2f"), TEXT("Z=%.2f")};
			for (int32 Index = 0; Index < 3; ++Index)
			{
				if (FMath::IsNearlyZero((*this)[Index])) { continue; }
				if (!bFirst) { Out += TEXT(", "); }
				Out += FString::Printf(Formats[Index], (*this)[Index]);
				bFirst = false;
			}
			Out += TEXT(")");
			return Out;
		}
		/** Reads the ToString form; true only when X, Y and Z were all found. */
		bool InitFromString(const FString& InSourceString)
		{
			// Cleared first, so a failed read leaves a zero vector and not the old value.
			X = Y = Z = 0;
			// Parsed as double for both component types and narrowed at the end, once all three
			// have been found.
			double InX = 0, InY = 0, InZ = 0;
			const bool bSuccessful = FParse::Value(*InSourceString, TEXT("X="), InX)
				&& FParse::Value(*InSourceString, TEXT("Y="), InY)
				&& FParse::Value(*InSourceString, TEXT("Z="), InZ);
			if (bSuccessful) { X = (T)InX; Y = (T)InY; Z = (T)InZ; }
			return bSuccessful;
		}
	};

	// The constexpr constructor makes these compile-time constants, so static objects elsewhere
	// can use them regardless of initialization order.
	template <typename T> inline const TVector<T> TVector<T>::ZeroVector(0, 0, 0);
	template <typename T> inline const TVector<T> TVector<T>::OneVector(1, 1, 1);
	template <typename T> inline const TVector<T> TVector<T>::UpVector(0, 0, 1);
	template <typename T> inline const TVector<T> TVector<T>::DownVector(0, 0, -1);
	template <typename T> inline const TVector<T> TVector<T>::ForwardVector(1, 0, 0);
	template <typename T> inline const TVector<T> TVector<T>::BackwardVector(-1, 0, 0);
	template <typename T> inline const TVector<T> TVector<T>::RightVector(0, 1, 0);
	template <typename T> inline const TVector<T> TVector<T>::LeftVector(0, -1, 0);
	template <typename T> inline const TVector<T> TVector<T>::XAxisVector(1, 0, 0);
	template <typename T> inline const TVector<T> TVector<T>::YAxisVector(0, 1, 0);
	template <typename T> inline const TVector<T> TVector<T>::ZAxisVector(0, 0, 1);

	// Allows the scalar on the left, as PointPlaneProject and GetClampedToSize write it.
	template <typename T, typename FArg, std::enable_if_t<std::is_arithmetic_v<FArg>, int> = 0>
	constexpr TVector<T> operator*(FArg Scale, const TVector<T>& V) { return V * Scale; }

	template <typename T>
	inline uint32 GetTypeHash(const TVector<T>& V)
	{
		// The leading :: is required: inside this namespace the plain name finds this function,
		// which hides the global overloads for float and double.
		return HashCombine(HashCombine(::GetTypeHash(V.X), ::GetTypeHash(V.Y)), ::GetTypeHash(V.Z));
	}

	// Places the point on the Z = 0 plane. With float components, whole numbers beyond 16777216
	// may be rounded.
	template <typename T>
	inline TVector<T>::TVector(const FIntPoint& P) : X((T)P.X), Y((T)P.Y), Z(0) {}
}
