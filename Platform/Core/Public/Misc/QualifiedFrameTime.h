// FQualifiedFrameTime: a frame time with the rate it counts in, so it can be read as seconds.
#pragma once

#include "CoreTypes.h"
#include "Misc/FrameRate.h"
#include "Misc/FrameTime.h"

struct FQualifiedFrameTime
{
	FQualifiedFrameTime() = default;
	FQualifiedFrameTime(const FFrameTime& InTime, const FFrameRate& InRate) : Time(InTime), Rate(InRate) {}

	/** (frame + sub-frame) x denominator / numerator; 0 for a rate that is not valid. */
	double AsSeconds() const { return Rate.Numerator > 0 ? Time.AsDecimal() * Rate.Denominator / Rate.Numerator : 0.0; }

	FFrameTime Time;
	FFrameRate Rate;
};
