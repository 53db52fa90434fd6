// FFrameRate: frames per second as a fraction (24000/1001 and the like).
#pragma once

#include "CoreTypes.h"

struct FFrameRate
{
	constexpr FFrameRate() = default;
	constexpr FFrameRate(uint32 InNumerator, uint32 InDenominator) : Numerator((int32)InNumerator), Denominator((int32)InDenominator) {}

	bool IsValid() const { return Denominator > 0 && Numerator > 0; }
	/** Seconds of one frame; 0 for a rate that is not valid. */
	double AsInterval() const { return IsValid() ? double(Denominator) / double(Numerator) : 0.0; }
	double AsDecimal() const { return Denominator > 0 ? double(Numerator) / double(Denominator) : 0.0; }

	int32 Numerator = 60000;
	int32 Denominator = 1000;
};
