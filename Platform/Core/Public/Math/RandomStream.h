// FRandomStream: a small seeded generator whose draws are the same on every machine, so a seed
// reproduces a scatter exactly. Each draw first advances the 32-bit state (a linear congruential
// step), then reads from the new state.
#pragma once

#include "CoreTypes.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

struct FRandomStream
{
	FRandomStream() = default;
	explicit FRandomStream(int32 InSeed) { Initialize(InSeed); }

	void Initialize(int32 InSeed)
	{
		InitialSeed = InSeed;
		Seed = uint32(InSeed);
	}

	/** Back to the initial seed: the same draws again. */
	void Reset() const { Seed = uint32(InitialSeed); }
	int32 GetInitialSeed() const { return InitialSeed; }
	int32 GetCurrentSeed() const { return int32(Seed); }

	/** A fraction in [0, 1): the state's top 23 bits as the mantissa of a float in [1, 2), minus one. */
	float GetFraction() const
	{
		MutateSeed();
		const uint32 Bits = 0x3F800000U | (Seed >> 9);
		float Result;
		CopyBits(&Result, &Bits);
		return Result - 1.0f;
	}

	float FRand() const { return GetFraction(); }

	uint32 GetUnsignedInt() const
	{
		MutateSeed();
		return Seed;
	}

	/** An integer in [Min, Max]; Min when the range is empty. */
	int32 RandRange(int32 Min, int32 Max) const
	{
		const int32 Range = (Max - Min) + 1;
		return Min + RandHelper(Range);
	}

	/** An integer in [0, A); 0 when A is not positive. */
	int32 RandHelper(int32 A) const
	{
		return A > 0 ? FMath::Min(int32(GetFraction() * float(A)), A - 1) : 0;
	}

	float FRandRange(float Min, float Max) const { return Min + (Max - Min) * FRand(); }

private:
	static void CopyBits(float* Out, const uint32* In)
	{
		static_assert(sizeof(float) == sizeof(uint32));
		__builtin_memcpy(Out, In, sizeof(float));
	}

	void MutateSeed() const { Seed = Seed * 196314165U + 907633515U; }

	int32 InitialSeed = 0;
	mutable uint32 Seed = 0;
};
