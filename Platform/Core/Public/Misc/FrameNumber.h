// FFrameNumber: a whole frame of a sequence at its frame rate.
#pragma once

#include "CoreTypes.h"

struct FFrameNumber
{
	constexpr FFrameNumber() = default;
	constexpr FFrameNumber(int32 InValue) : Value(InValue) {}

	friend constexpr bool operator==(FFrameNumber A, FFrameNumber B) { return A.Value == B.Value; }
	friend constexpr bool operator<(FFrameNumber A, FFrameNumber B) { return A.Value < B.Value; }

	int32 Value = 0;
};
