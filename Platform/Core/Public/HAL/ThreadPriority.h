// Thread priorities and creation flags. Threads here all run at the default priority; the
// value is kept for the caller's sake.
#pragma once

#include "HAL/Platform.h"

enum EThreadPriority
{
	TPri_Normal,
	TPri_AboveNormal,
	TPri_BelowNormal,
	TPri_Highest,
	TPri_Lowest,
	TPri_SlightlyBelowNormal,
	TPri_TimeCritical,
	TPri_Num,
};

enum class EThreadCreateFlags : int8
{
	None = 0,
	SMTExclusive = 1 << 0,
};
