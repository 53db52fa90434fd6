// FMath: the engine's scalar maths. Rounding follows the engine: RoundToInt is floor(x + 0.5).
#pragma once

#include <cmath>
#include <type_traits>
#include "HAL/Platform.h"
#include "Math/MathFwd.h"

// The plain constants are float and those named UE_DOUBLE_ are double, so a double expression that
// uses UE_PI keeps only float accuracy. The double overloads in FMath take the UE_DOUBLE_ forms
// for that reason.
#define UE_PI (3.1415926535897932f)
#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_TWO_PI (6.28318530717958647692f)
#define UE_DOUBLE_TWO_PI (6.28318530717958647692528676655900576839433879)
#define UE_HALF_PI (1.57079632679489661923f)
#define UE_DOUBLE_HALF_PI (1.570796326794896619231321691639751442)
#define UE_INV_PI (0.31830988618f)
#define UE_DOUBLE_INV_PI (0.31830988618379067154)
// This is the default tolerance of the float IsNearlyEqual and IsNearlyZero, so raising it widens
// what both accept wherever no tolerance is passed.
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define UE_BIG_NUMBER (3.4e+38f)
#define UE_EULERS_NUMBER (2.71828182845904523536f)
#define UE_DOUBLE_SMALL_NUMBER (1.e-8)
#define UE_DOUBLE_KINDA_SMALL_NUMBER (1.e-4)
#define UE_DOUBLE_BIG_NUMBER (3.4e+38)
#define UE_DOUBLE_EULERS_NUMBER (2.7182818284590452353602874713526624977572)
#define UE_DELTA (0.00001f)
#define UE_SQRT_2 (1.4142135623730950488016887242097f)
#define UE_DOUBLE_SQRT_2 (1.4142135623730950488016887242097)
#define UE_SQRT_3 (1.7320508075688772935274463415059f)
#define UE_DOUBLE_SQRT_3 (1.7320508075688772935274463415059)
#define UE_INV_SQRT_2 (0.70710678118654752440084436210485f)
#define UE_DOUBLE_INV_SQRT_2 (0.70710678118654752440084436210485)
#define UE_HALF_SQRT_2 (0.70710678118654752440084436210485f)
#define UE_DOUBLE_HALF_SQRT_2 (0.70710678118654752440084436210485)
#define UE_DOUBLE_DELTA (0.00001)
#define UE_MAX_FLT MAX_flt

// Static functions in float and double pairs, where the argument type picks the precision and
// often the width of the result. A call with mixed or integer arguments, such as Sqrt(4), matches
// both overloads equally well and does not compile. The larger helpers are built from the small
// ones: the range mapping goes through GetRangePct, Clamp and Lerp, and the integer rounding goes
// through the floor functions. Apart from the random functions, which share one seeded generator,
// the functions defined here keep no state between calls.
struct CORE_API FMath
{
	// Equal values give A, and so does a comparison with NaN, because the test is then false.
	// Min(NaN, 1) is therefore NaN while Min(1, NaN) is 1; Max follows the same rule.
	template <typename T> static constexpr T Min(const T A, const T B) { return B < A ? B : A; }
	template <typename T> static constexpr T Max(const T A, const T B) { return A < B ? B : A; }
	template <typename T> static constexpr T Min3(const T A, const T B, const T C) { return Min(Min(A, B), C); }
	template <typename T> static constexpr T Max3(const T A, const T B, const T C) { return Max(Max(A, B), C); }
	// MinValue is expected to be no greater than MaxValue. NaN fails both comparisons and comes
	// out as MaxValue.
	template <typename T> static constexpr T Clamp(const T X, const T MinValue, const T MaxValue) { return X < MinValue ? MinValue : (X < MaxValue ? X : MaxValue); }
	template <typename T> static constexpr T Abs(const T A) { return A < (T)0 ? -A : A; }
	// Zero gives 0, unlike TVector::GetSignVector, which counts zero as positive. NaN also gives
	// 0.
	template <typename T> static constexpr T Sign(const T A) { return A > (T)0 ? (T)1 : (A < (T)0 ? (T)-1 : (T)0); }
	template <typename T> static constexpr T Square(const T A) { return A * A; }
	template <typename T> static constexpr T Cube(const T A) { return A * A * A; }
	// The upper bound is excluded, so neighbouring ranges such as 0..10 and 10..20 do not both
	// claim 10. IsWithinInclusive accepts both ends.
	template <typename T> static constexpr bool IsWithin(const T& Value, const T& MinValue, const T& MaxValue) { return Value >= MinValue && Value < MaxValue; }
	template <typename T> static constexpr bool IsWithinInclusive(const T& Value, const T& MinValue, const T& MaxValue) { return Value >= MinValue && Value <= MaxValue; }

	// Alpha is not clamped, so values outside 0..1 extrapolate. The cast back to T truncates for
	// integer types: Lerp(0, 10, 0.25f) computes 2.5 and returns 2.
	template <typename T, typename U>
	static constexpr T Lerp(const T& A, const T& B, const U& Alpha) { return (T)(A + Alpha * (B - A)); }

	static float Sqrt(float Value) { return std::sqrt(Value); }
	static double Sqrt(double Value) { return std::sqrt(Value); }
	// Zero gives infinity and a negative value gives NaN, so callers test the value first, as
	// TVector::Normalize does.
	static float InvSqrt(float Value) { return 1.0f / std::sqrt(Value); }
	static double InvSqrt(double Value) { return 1.0 / std::sqrt(Value); }
	static float Pow(float A, float B) { return std::pow(A, B); }
	static double Pow(double A, double B) { return std::pow(A, B); }
	static float Exp(float Value) { return std::exp(Value); }
	static double Exp(double Value) { return std::exp(Value); }
	static float Exp2(float Value) { return std::exp2(Value); }
	static double Exp2(double Value) { return std::exp2(Value); }
	static float Loge(float Value) { return std::log(Value); }
	static double Loge(double Value) { return std::log(Value); }
	// Change of base by dividing two natural logarithms, so the result carries rounding error:
	// LogX(10, 1000) is close to 3 but need not equal it. A Base of 1 divides by zero.
	static float LogX(float Base, float Value) { return std::log(Value) / std::log(Base); }
	static double LogX(double Base, double Value) { return std::log(Value) / std::log(Base); }
	static float Log2(float Value) { return std::log2(Value); }
	static double Log2(double Value) { return std::log2(Value); }

	static float Sin(float Value) { return std::sin(Value); }
	static double Sin(double Value) { return std::sin(Value); }
	static float Cos(float Value) { return std::cos(Value); }
	static double Cos(double Value) { return std::cos(Value); }
	static float Tan(float Value) { return std::tan(Value); }
	static double Tan(double Value) { return std::tan(Value); }
	static float Atan(float Value) { return std::atan(Value); }
	static double Atan(double Value) { return std::atan(Value); }
	// Y comes first. The signs of both arguments choose the quadrant: Atan2(1, -1) is 135 degrees
	// in radians, where Atan(1 / -1) would give -45.
	static float Atan2(float Y, float X) { return std::atan2(Y, X); }
	static double Atan2(double Y, double X) { return std::atan2(Y, X); }
	/** Inputs outside -1..1 are clamped, so rounding errors never give NaN. */
	static float Acos(float Value) { return std::acos(Clamp(Value, -1.0f, 1.0f)); }
	// The clamp turns a NaN input into 1, so Acos answers 0 and Asin answers half of PI for it.
	// Test for NaN before the call if it matters.
	static double Acos(double Value) { return std::acos(Clamp(Value, -1.0, 1.0)); }
	static float Asin(float Value) { return std::asin(Clamp(Value, -1.0f, 1.0f)); }
	static double Asin(double Value) { return std::asin(Clamp(Value, -1.0, 1.0)); }
	// Both pointers are written unconditionally and must be valid. Value is a copy, so an output
	// may point at the caller's own angle variable.
	static void SinCos(float* OutSin, float* OutCos, float Value) { *OutSin = std::sin(Value); *OutCos = std::cos(Value); }
	static void SinCos(double* OutSin, double* OutCos, double Value) { *OutSin = std::sin(Value); *OutCos = std::cos(Value); }

	static constexpr float DegreesToRadians(float Degrees) { return Degrees * (UE_PI / 180.0f); }
	static constexpr double DegreesToRadians(double Degrees) { return Degrees * (UE_DOUBLE_PI / 180.0); }
	static constexpr float RadiansToDegrees(float Radians) { return Radians * (180.0f / UE_PI); }
	static constexpr double RadiansToDegrees(double Radians) { return Radians * (180.0 / UE_DOUBLE_PI); }
	/** The angle in degrees brought into -180..180. */
	static float UnwindDegrees(float A) { A = std::fmod(A, 360.0f); if (A > 180.0f) { A -= 360.0f; } else if (A < -180.0f) { A += 360.0f; } return A; }
	// Fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
	// enough. For example, 630 becomes 270 and then -90. Both -180 and 180 pass unchanged, so the
	// same direction can come back in two forms.
	static double UnwindDegrees(double A) { A = std::fmod(A, 360.0); if (A > 180.0) { A -= 360.0; } else if (A < -180.0) { A += 360.0; } return A; }
	// Same steps as UnwindDegrees, with a full turn of two PI and limits at plus and minus PI.
	static float UnwindRadians(float A) { A = std::fmod(A, UE_TWO_PI); if (A > UE_PI) { A -= UE_TWO_PI; } else if (A < -UE_PI) { A += UE_TWO_PI; } return A; }
	static double UnwindRadians(double A) { A = std::fmod(A, UE_DOUBLE_TWO_PI); if (A > UE_DOUBLE_PI) { A -= UE_DOUBLE_TWO_PI; } else if (A < -UE_DOUBLE_PI) { A += UE_DOUBLE_TWO_PI; } return A; }

	// The cast drops the fraction, so -1.7 gives -1. The truncated value must fit the integer
	// type, since the language leaves the result undefined otherwise; this holds for the floor,
	// ceiling and rounding conversions too.
	static int32 TruncToInt32(float Value) { return (int32)Value; }
	static int32 TruncToInt32(double Value) { return (int32)Value; }
	static int64 TruncToInt64(double Value) { return (int64)Value; }
	// The overload sets the width of the result: float gives int32 and double gives int64.
	// Changing an argument from float to double therefore changes the return type as well.
	// FloorToInt, CeilToInt and RoundToInt work the same way.
	static int32 TruncToInt(float Value) { return (int32)Value; }
	static int64 TruncToInt(double Value) { return (int64)Value; }
	static float TruncToFloat(float Value) { return std::trunc(Value); }
	static double TruncToDouble(double Value) { return std::trunc(Value); }
	// Despite the name, the double overload returns double, so no precision is lost. The same
	// holds for FloorToFloat, CeilToFloat and RoundToFloat.
	static double TruncToFloat(double Value) { return std::trunc(Value); }

	// Rounds towards negative infinity, so -1.5 gives -2 where truncation gives -1. The floor is
	// taken before the cast because the cast alone would round negative values up.
	static int32 FloorToInt32(float Value) { return (int32)std::floor(Value); }
	static int32 FloorToInt32(double Value) { return (int32)std::floor(Value); }
	static int64 FloorToInt64(double Value) { return (int64)std::floor(Value); }
	static int32 FloorToInt(float Value) { return FloorToInt32(Value); }
	static int64 FloorToInt(double Value) { return FloorToInt64(Value); }
	static float FloorToFloat(float Value) { return std::floor(Value); }
	static double FloorToFloat(double Value) { return std::floor(Value); }
	static double FloorToDouble(double Value) { return std::floor(Value); }

	// Rounds towards positive infinity: 1.2 gives 2 and -1.5 gives -1.
	static int32 CeilToInt32(float Value) { return (int32)std::ceil(Value); }
	static int32 CeilToInt32(double Value) { return (int32)std::ceil(Value); }
	static int64 CeilToInt64(double Value) { return (int64)std::ceil(Value); }
	static int32 CeilToInt(float Value) { return CeilToInt32(Value); }
	static int64 CeilToInt(double Value) { return CeilToInt64(Value); }
	static float CeilToFloat(float Value) { return std::ceil(Value); }
	static double CeilToFloat(double Value) { return std::ceil(Value); }
	static double CeilToDouble(double Value) { return std::ceil(Value); }

	/** Halves go up: 2.5 gives 3, -2.5 gives -2. */
	static int32 RoundToInt32(float Value) { return FloorToInt32(Value + 0.5f); }
	static int32 RoundToInt32(double Value) { return FloorToInt32(Value + 0.5); }
	static int64 RoundToInt64(double Value) { return FloorToInt64(Value + 0.5); }
	static int32 RoundToInt(float Value) { return RoundToInt32(Value); }
	static int64 RoundToInt(double Value) { return RoundToInt64(Value); }
	static float RoundToFloat(float Value) { return std::floor(Value + 0.5f); }
	static double RoundToFloat(double Value) { return std::floor(Value + 0.5); }
	static double RoundToDouble(double Value) { return std::floor(Value + 0.5); }
	// Uses the current floating-point rounding mode, which by default sends halves to the even
	// neighbour: 2.5 gives 2 and 3.5 gives 4.
	static float RoundHalfToEven(float Value) { return std::nearbyint(Value); }
	static double RoundHalfToEven(double Value) { return std::nearbyint(Value); }
	// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, where RoundToFloat gives -2.
	static float RoundHalfFromZero(float Value) { return std::round(Value); }
	static double RoundHalfFromZero(double Value) { return std::round(Value); }
	// Shifting by half towards zero and then rounding away from zero sends exact halves inwards:
	// 2.5 becomes ceil(2.0), which is 2, while 2.6 becomes ceil(2.1), which is 3. Negative values
	// mirror this, so -2.5 gives -2.
	static float RoundHalfToZero(float Value) { return Value < 0 ? std::floor(Value + 0.5f) : std::ceil(Value - 0.5f); }
	static double RoundHalfToZero(double Value) { return Value < 0 ? std::floor(Value + 0.5) : std::ceil(Value - 0.5); }
	// A non-zero fraction moves the value outwards: 2.1 gives 3 and -2.1 gives -3.
	static float RoundFromZero(float Value) { return Value < 0 ? std::floor(Value) : std::ceil(Value); }
	static double RoundFromZero(double Value) { return Value < 0 ? std::floor(Value) : std::ceil(Value); }
	static float RoundToZero(float Value) { return std::trunc(Value); }
	static double RoundToZero(double Value) { return std::trunc(Value); }

	/** Value minus its floor: always 0 or more (Frac(-1.25) is 0.75). */
	static float Frac(float Value) { return Value - std::floor(Value); }
	// A tiny negative input can round up to exactly 1: -1e-20 minus its floor of -1 is 1 in
	// double. Code that scales the result into an index must allow for that.
	static double Frac(double Value) { return Value - std::floor(Value); }
	/** Value minus its truncation: keeps the sign (Fractional(-1.25) is -0.25). */
	static float Fractional(float Value) { return Value - std::trunc(Value); }
	static double Fractional(double Value) { return Value - std::trunc(Value); }
	/** The remainder with the sign of X; 0 when Y is nearly 0. */
	static float Fmod(float X, float Y) { return std::fabs(Y) <= 1.e-8f ? 0.0f : std::fmod(X, Y); }
	// Fmod(-7, 3) is -1, not 2. The test on Y avoids the NaN that std::fmod gives for a zero
	// divisor.
	static double Fmod(double X, double Y) { return std::fabs(Y) <= 1.e-8 ? 0.0 : std::fmod(X, Y); }
	// Both parts carry the sign of Value: -1.25 returns -0.25 and stores -1. OutIntPart must be
	// valid.
	static float Modf(float Value, float* OutIntPart) { return std::modf(Value, OutIntPart); }
	static double Modf(double Value, double* OutIntPart) { return std::modf(Value, OutIntPart); }

	static bool IsNaN(float Value) { return std::isnan(Value); }
	static bool IsNaN(double Value) { return std::isnan(Value); }
	static bool IsFinite(float Value) { return std::isfinite(Value); }
	static bool IsFinite(double Value) { return std::isfinite(Value); }
	// Reads the sign bit instead of comparing, because -0.0 < 0 is false.
	static bool IsNegativeOrNegativeZero(float Value) { return std::signbit(Value); }
	static bool IsNegativeOrNegativeZero(double Value) { return std::signbit(Value); }

	// The tolerance is absolute, not relative to the inputs. Neighbouring floats near 1 lie
	// further apart than the default, so there it accepts just identical values; pass a tolerance
	// that suits the magnitude. NaN compares as not equal.
	static bool IsNearlyEqual(float A, float B, float ErrorTolerance = UE_SMALL_NUMBER) { return Abs(A - B) <= ErrorTolerance; }
	static bool IsNearlyEqual(double A, double B, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER) { return Abs(A - B) <= ErrorTolerance; }
	static bool IsNearlyZero(float Value, float ErrorTolerance = UE_SMALL_NUMBER) { return Abs(Value) <= ErrorTolerance; }
	static bool IsNearlyZero(double Value, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER) { return Abs(Value) <= ErrorTolerance; }

	// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero when one bit
	// was set: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test, hence the check for a
	// positive value.
	template <typename T> static constexpr bool IsPowerOfTwo(T Value) { return Value > 0 && (Value & (Value - 1)) == 0; }
	// For a non-negative Dividend and a positive Divisor: 7 by 4 is (7 + 3) / 4, which is 2, and 8
	// by 4 stays 2. The sum before the division must fit in T.
	template <typename T> static constexpr T DivideAndRoundUp(T Dividend, T Divisor) { return (Dividend + Divisor - 1) / Divisor; }
	template <typename T> static constexpr T DivideAndRoundDown(T Dividend, T Divisor) { return Dividend / Divisor; }
	template <typename T> static constexpr T DivideAndRoundNearest(T Dividend, T Divisor) { return Dividend >= 0 ? (Dividend + Divisor / 2) / Divisor : (Dividend - Divisor / 2 + 1) / Divisor; }
	// The highest set bit is 31 minus the number of leading zeros: 10 has 28 of them, giving 3.
	// Zero is handled apart because __builtin_clz is undefined for it, and it shares the answer 0
	// with an input of 1.
	static uint32 FloorLog2(uint32 Value) { return Value == 0 ? 0 : 31u - (uint32)__builtin_clz(Value); }
	static uint64 FloorLog2_64(uint64 Value) { return Value == 0 ? 0 : 63u - (uint64)__builtin_clzll(Value); }
	// Subtracting 1 first keeps exact powers in place: 8 gives FloorLog2(7) + 1 = 3, and 9 gives
	// FloorLog2(8) + 1 = 4. Inputs 0 and 1 both give 0.
	static uint32 CeilLogTwo(uint32 Value) { return Value <= 1 ? 0 : FloorLog2(Value - 1) + 1; }
	// For example, 5 gives a logarithm of 3 and so 8, while 8 stays 8. Zero gives 1. The result
	// has to fit in 32 bits, so Value may be at most 2 to the power 31.
	static uint32 RoundUpToPowerOfTwo(uint32 Value) { return 1u << CeilLogTwo(Value); }
	// The parameter is 64 bits wide, so a negative int32 is sign-extended first: -1 counts 64
	// bits, not 32.
	static uint32 CountBits(uint64 Bits) { return (uint32)__builtin_popcountll(Bits); }

	/** Where Value lies between A and B, as a fraction (0 at A, 1 at B); B equal to A gives 1 or 0. */
	template <typename T>
	static T GetRangePct(T MinValue, T MaxValue, T Value)
	{
		const T Divisor = MaxValue - MinValue;
		// Dividing by such a narrow range would give a huge value, infinity or NaN, so the
		// fraction becomes a step at MaxValue.
		if (IsNearlyZero((double)Divisor)) { return Value >= MaxValue ? (T)1 : (T)0; }
		return (Value - MinValue) / Divisor;
	}
	// The inverse of GetRangePct. Pct is not clamped: 1.5 between 10 and 20 gives 25.
	template <typename T>
	static T GetRangeValue(T MinValue, T MaxValue, T Pct) { return Lerp(MinValue, MaxValue, Pct); }

	/** Maps Value from the input range (X..Y) to the output range, clamped to it. Ranges are any type with X and Y. */
	template <typename RangeType, typename T>
	static T GetMappedRangeValueClamped(const RangeType& InputRange, const RangeType& OutputRange, const T Value)
	{
		// Clamping the fraction instead of the output lets either range run downwards. Mapping 2.5
		// from 0..10 to 100..0 gives a fraction of 0.25 and a result of 75.
		const T ClampedPct = Clamp<T>(GetRangePct<T>((T)InputRange.X, (T)InputRange.Y, Value), (T)0, (T)1);
		return GetRangeValue<T>((T)OutputRange.X, (T)OutputRange.Y, ClampedPct);
	}
	template <typename RangeType, typename T>
	static T GetMappedRangeValueUnclamped(const RangeType& InputRange, const RangeType& OutputRange, const T Value)
	{
		// Without the clamp, values outside the input range continue along the same line: 15 from
		// 0..10 to 0..100 gives 150.
		return GetRangeValue<T>((T)OutputRange.X, (T)OutputRange.Y, GetRangePct<T>((T)InputRange.X, (T)InputRange.Y, Value));
	}

	// Expects MinValue to be no greater than MaxValue. Both ends count as inside, so with 0..360
	// an input of 360 stays 360 while 370 becomes 10.
	template <typename T>
	static T Wrap(const T X, const T MinValue, const T MaxValue)
	{
		const T Size = MaxValue - MinValue;
		// With an empty range the loops below would add or subtract zero and not end.
		if (Size == 0) { return MaxValue; }
		T EndVal = X;
		// Moves by one Size per pass, so the cost grows with the distance from the range.
		while (EndVal < MinValue) { EndVal += Size; }
		while (EndVal > MaxValue) { EndVal -= Size; }
		return EndVal;
	}

	/** Seeds the generator behind Rand, FRand and RandRange. */
	static void RandInit(int32 Seed);
	/** 0 to RAND_MAX-like 0x7fffffff. */
	static int32 Rand();
	/** 0 (inclusive) to 1 (exclusive). */
	static float FRand();
	static double FRandDouble();
	static bool RandBool() { return (Rand() & 1) != 0; }
	/** Min to Max, both inclusive. */
	static int32 RandRange(int32 Min, int32 Max);
	static int64 RandRange(int64 Min, int64 Max);
	// The bounds may be given in reverse, since the difference is then negative and the result
	// runs down from InMin.
	static float FRandRange(float InMin, float InMax) { return InMin + (InMax - InMin) * FRand(); }
	static double FRandRange(double InMin, double InMax) { return InMin + (InMax - InMin) * FRandDouble(); }
	// The floating-point overloads return values from a continuous range, while the integer ones
	// return whole numbers with both ends included. RandRange(0, 1) and RandRange(0.0f, 1.0f)
	// therefore behave very differently.
	static float RandRange(float InMin, float InMax) { return FRandRange(InMin, InMax); }
	static double RandRange(double InMin, double InMax) { return FRandRange(InMin, InMax); }
	// Gives an index from 0 to A - 1, and 0 when A is 0 or less. FRand stays below 1, but its
	// product with A can round up to A in float, so Min holds the result at the last valid index.
	template <typename T> static int32 RandHelper(T A) { return A > 0 ? Min<int32>(TruncToInt32(FRand() * (float)A), (int32)A - 1) : 0; }
	/** Moves Current towards Target at InterpSpeed per second; a speed of 0 or less jumps there. */
	static float FInterpTo(float Current, float Target, float DeltaTime, float InterpSpeed);
	static double FInterpTo(double Current, double Target, double DeltaTime, double InterpSpeed);

	// Geometry on vectors (defined with the vector types).
	/** Barycentric weights of Point (on the plane of A, B, C) for A, B and C. */
	static FVector ComputeBaryCentric2D(const FVector& Point, const FVector& A, const FVector& B, const FVector& C);
	/** Where the line through Point1 and Point2 meets the plane (infinite or NaN when parallel). */
	static FVector LinePlaneIntersection(const FVector& Point1, const FVector& Point2, const FVector& PlaneOrigin, const FVector& PlaneNormal);
	static FVector LinePlaneIntersection(const FVector& Point1, const FVector& Point2, const FPlane& Plane);
	/** Whether the segment from Start to End touches the box; Direction is End - Start. */
	static bool LineBoxIntersection(const FBox& Box, const FVector& Start, const FVector& End, const FVector& Direction);
	/** Whether the segment crosses the triangle A, B, C (either side), with the point and the triangle's normal. */
	static bool SegmentTriangleIntersection(const FVector& StartPoint, const FVector& EndPoint, const FVector& A, const FVector& B, const FVector& C, FVector& OutIntersectPoint, FVector& OutTriangleNormal);
	static FVector ClosestPointOnSegment(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint);
	static double PointDistToSegment(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint);
	static double PointDistToSegmentSquared(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint);
	/** Distance of Point from the infinite line through Origin along Direction. */
	static double PointDistToLine(const FVector& Point, const FVector& Direction, const FVector& Origin);
	/** Direction mirrored about the surface with the (unit) normal. */
	static FVector GetReflectionVector(const FVector& Direction, const FVector& SurfaceNormal);
	static FVector VInterpTo(const FVector& Current, const FVector& Target, float DeltaTime, float InterpSpeed);
	static FVector VInterpConstantTo(const FVector& Current, const FVector& Target, float DeltaTime, float InterpSpeed);
	static FRotator RInterpTo(const FRotator& Current, const FRotator& Target, float DeltaTime, float InterpSpeed);
};
