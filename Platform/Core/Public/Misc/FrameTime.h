// FFrameTime: a time within a sequence as a whole frame and the fraction of the next (0 <= sub-frame < 1).
#pragma once

#include "CoreTypes.h"
#include "Misc/FrameNumber.h"

struct FFrameTime
{
	constexpr FFrameTime() = default;
	constexpr FFrameTime(int32 InFrameNumber) : FrameNumber(InFrameNumber) {}
	FFrameTime(FFrameNumber InFrameNumber, float InSubFrame) : FrameNumber(InFrameNumber), SubFrame(InSubFrame < 0.0f ? 0.0f : (InSubFrame >= 1.0f ? 0.99999994f : InSubFrame)) {}

	FFrameNumber GetFrame() const { return FrameNumber; }
	float GetSubFrame() const { return SubFrame; }
	double AsDecimal() const { return double(FrameNumber.Value) + SubFrame; }

	FFrameNumber FrameNumber;

private:
	float SubFrame = 0.0f;
};
