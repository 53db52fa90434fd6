// FPlatformMemory: what the process holds in memory, and handing freed memory back to the system.
#pragma once

#include "HAL/Platform.h"

/** The process's memory as the system counts it. */
struct FPlatformMemoryStats
{
	/** Resident bytes. */
	uint64 UsedPhysical = 0;
};

struct CORE_API FPlatformMemory
{
	static FPlatformMemoryStats GetStats();
	/** Returns memory the allocator keeps after a large free (a refused package, say) to the
	 *  system, so the process does not stay at its peak. */
	static void Trim();
	/** Asks the system to back the whole large pages inside a block with large pages (an array of
	 *  hundreds of megabytes is otherwise faulted in four kilobytes at a time), and faults them in on
	 *  the worker pool, so the system's clearing of them is shared out. The block's bytes are kept; it
	 *  must not be written by another thread meanwhile. Blocks under a few megabytes are left alone. */
	static void AdviseLargePages(void* Data, SIZE_T Bytes);
};
