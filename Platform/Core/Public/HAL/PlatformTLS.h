// FPlatformTLS: the calling thread's id as the operating system numbers it.
#pragma once

#include "HAL/Platform.h"

struct CORE_API FPlatformTLS
{
	/** The kernel's id of the calling thread (the one tools such as top show). */
	static uint32 GetCurrentThreadId();
};
