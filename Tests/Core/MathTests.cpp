/*
 * Pins down the number rules that callers rely on where they differ from the C library: halves
 * round up, a zero divisor gives 0 and inputs out of range are clamped. It also checks that random
 * draws keep to their bounds and that scope guards run last-in, first-out. The random tests draw
 * from the generator behind FMath, and the one that seeds it leaves it seeded for whatever runs
 * next.
 */
#include "CoreMinimal.h"

#include <cmath>
#include <gtest/gtest.h>
#include "Misc/ScopeExit.h"
#include "TeskuTestHelpers.h"

TEST(FMath, RoundingAsTheEngineRounds)
{
	struct FCase
	{
		double Value;
		int64 Round;
		int64 Floor;
		int64 Ceil;
		int64 Trunc;
	};
	// RoundToInt works as floor(x+0.5), so halves go towards positive infinity: 2.5 gives 3, but
	// -2.5 gives floor(-2.0) = -2. The negative rows also tell Floor from Trunc: -1.7 gives -2 and
	// -1.
	const FCase Cases[] = {
		{2.5, 3, 2, 3, 2},
		{-2.5, -2, -3, -2, -2},
		{-0.5, 0, -1, 0, 0},
		{-1.5, -1, -2, -1, -1},
		{1.4999, 1, 1, 2, 1},
		{-1.7, -2, -2, -1, -1},
		{0.0, 0, 0, 0, 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FMath::RoundToInt(Case.Value), Case.Round) << Case.Value;
		// The float form returns int32, hence the cast of the expected value.
		EXPECT_EQ(FMath::RoundToInt((float)Case.Value), (int32)Case.Round) << Case.Value;
		EXPECT_EQ(FMath::FloorToInt(Case.Value), Case.Floor) << Case.Value;
		EXPECT_EQ(FMath::CeilToInt(Case.Value), Case.Ceil) << Case.Value;
		EXPECT_EQ(FMath::TruncToInt(Case.Value), Case.Trunc) << Case.Value;
	}
	EXPECT_EQ(FMath::RoundHalfToEven(2.5), 2.0);
	EXPECT_EQ(FMath::RoundHalfFromZero(-2.5), -3.0);
	EXPECT_EQ(FMath::RoundToDouble(-2.5), -2.0);
	// Frac subtracts the floor, -1.25+2 = 0.75, and so is not negative; Fractional subtracts the
	// truncated value and keeps the sign.
	EXPECT_DOUBLE_EQ(FMath::Frac(-1.25), 0.75);
	EXPECT_DOUBLE_EQ(FMath::Fractional(-1.25), -0.25);
	EXPECT_DOUBLE_EQ(FMath::Fmod(-7.0, 3.0), -1.0);
	// std::fmod would give NaN here.
	EXPECT_EQ(FMath::Fmod(1.0, 0.0), 0.0);
}

TEST(FMath, HelpersAndRanges)
{
	EXPECT_EQ(FMath::Clamp(5, 0, 3), 3);
	EXPECT_EQ(FMath::Clamp(-1.0, 0.0, 1.0), 0.0);
	EXPECT_EQ(FMath::Max3(1, 7, 3), 7);
	EXPECT_EQ(FMath::Min3(4, 2, 9), 2);
	EXPECT_EQ(FMath::Sign(-3.0), -1.0);
	EXPECT_EQ(FMath::Square(4), 16);
	EXPECT_EQ(FMath::DivideAndRoundUp(7, 2), 4);
	EXPECT_TRUE(FMath::IsPowerOfTwo(64));
	// Zero needs its own check: the usual bit test x & (x-1) would accept it.
	EXPECT_FALSE(FMath::IsPowerOfTwo(0));
	EXPECT_TRUE(FMath::IsNearlyEqual(0.1 + 0.2, 0.3));
	EXPECT_TRUE(FMath::IsNearlyZero(1e-9));
	EXPECT_FALSE(FMath::IsNearlyZero(1e-3));
	EXPECT_TRUE(FMath::IsNaN(std::nan("")));
	EXPECT_FALSE(FMath::IsFinite(INFINITY));
	EXPECT_DOUBLE_EQ(FMath::Lerp(10.0, 20.0, 0.25), 12.5);
	EXPECT_NEAR(FMath::RadiansToDegrees(UE_DOUBLE_PI), 180.0, 1e-9);
	EXPECT_NEAR(FMath::DegreesToRadians(90.0f), UE_HALF_PI, 1e-6f);
	EXPECT_EQ(FMath::Acos(1.0000001), 0.0) << "inputs past 1 are clamped";
	EXPECT_NEAR(FMath::LogX(10.0, 1000.0), 3.0, 1e-12);
	EXPECT_NEAR(FMath::UnwindDegrees(350.0), -10.0, 1e-9);
	// Any type with X and Y members will do as a range. With 0..10 mapped to 100..200, 5 is
	// halfway and gives 150, while 50 and -5 stop at the ends.
	struct FRange { double X; double Y; };
	EXPECT_DOUBLE_EQ(FMath::GetMappedRangeValueClamped(FRange{0, 10}, FRange{100, 200}, 5.0), 150.0);
	EXPECT_DOUBLE_EQ(FMath::GetMappedRangeValueClamped(FRange{0, 10}, FRange{100, 200}, 50.0), 200.0);
	EXPECT_DOUBLE_EQ(FMath::GetMappedRangeValueClamped(FRange{0, 10}, FRange{100, 200}, -5.0), 100.0);
}

TEST(FMath, RandomNumbersStayInRangeAndRepeatWithASeed)
{
	for (int32 Index = 0; Index < 10000; ++Index)
	{
		const int32 Value = FMath::RandRange(-3, 3);
		ASSERT_GE(Value, -3);
		ASSERT_LE(Value, 3);
		const float Fraction = FMath::FRand();
		ASSERT_GE(Fraction, 0.0f);
		ASSERT_LT(Fraction, 1.0f);
		const double Ranged = FMath::FRandRange(2.0, 4.0);
		ASSERT_GE(Ranged, 2.0);
		ASSERT_LE(Ranged, 4.0);
	}
	EXPECT_EQ(FMath::RandRange(5, 5), 5);
	FMath::RandInit(42);
	const int32 First = FMath::Rand();
	const float Second = FMath::FRand();
	// The same seed must be followed by the same calls in the same order, as each draw moves the
	// generator on.
	FMath::RandInit(42);
	EXPECT_EQ(FMath::Rand(), First);
	EXPECT_EQ(FMath::FRand(), Second);
}

TEST(FMath, RandDrawsFifteenBits)
{
	// Recipes divide Rand by 32767: a draw above it would give chances over 1.
	int32 Largest = 0;
	for (int32 Index = 0; Index < 2000; ++Index)
	{
		const int32 Value = FMath::Rand();
		ASSERT_GE(Value, 0);
		ASSERT_LE(Value, 32767);
		Largest = FMath::Max(Largest, Value);
	}
	// About half of 15-bit draws lie above 16383, so 2000 draws that all stay below it would mean
	// the top bit is not in use.
	EXPECT_GT(Largest, 16383);
}

TEST(ScopeExit, RunsWhenTheScopeEnds)
{
	int32 Count = 0;
	{
		ON_SCOPE_EXIT { ++Count; };
		// Declared last, so it runs first: 0*10+1 = 1. In order of declaration the result would be
		// (0+1)*10 = 10.
		ON_SCOPE_EXIT { Count *= 10; };
		EXPECT_EQ(Count, 0);
	}
	EXPECT_EQ(Count, 1) << "guards run in reverse order: *10 then +1";
}
