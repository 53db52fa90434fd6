#include "HAL/PlatformMemory.h"

#include "Async/ParallelFor.h"
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>

FPlatformMemoryStats FPlatformMemory::GetStats()
{
	FPlatformMemoryStats Stats;
	// The second field of statm is the resident set, in pages.
	if (FILE* File = std::fopen("/proc/self/statm", "r"))
	{
		unsigned long long Size = 0;
		unsigned long long Resident = 0;
		if (std::fscanf(File, "%llu %llu", &Size, &Resident) == 2) { Stats.UsedPhysical = Resident * (uint64)sysconf(_SC_PAGESIZE); }
		std::fclose(File);
	}
	return Stats;
}

void FPlatformMemory::Trim()
{
	malloc_trim(0);
}

void FPlatformMemory::AdviseLargePages(void* Data, SIZE_T Bytes)
{
	constexpr uintptr_t LargePage = uintptr_t(2) << 20;
	if (!Data || Bytes < 2 * LargePage) { return; }
	// Only the large pages wholly inside the block: the advice applies to whole pages, and the bytes around it belong to others.
	const uintptr_t First = (reinterpret_cast<uintptr_t>(Data) + LargePage - 1) & ~(LargePage - 1);
	const uintptr_t End = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(LargePage - 1);
	if (End <= First) { return; }
#ifdef MADV_HUGEPAGE
	// Advice only: where the system has no large pages to give, the block is backed as before.
	(void)::madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
#endif
	// The system clears each page it hands out: hundreds of megabytes cleared on the one thread that
	// first writes them took longer than the writing. The pages are faulted in here by the pool, a
	// few large pages to a range, writable and with whatever the block holds already kept.
#ifdef MADV_POPULATE_WRITE
	const int32 NumLargePages = int32((End - First) / LargePage);
	ParallelForRanges(NumLargePages, 4, [First](int32 FirstPage, int32 EndPage) {
		// Where the system cannot, the pages are faulted in as they are first written.
		(void)::madvise(reinterpret_cast<void*>(First + uintptr_t(FirstPage) * LargePage), uintptr_t(EndPage - FirstPage) * LargePage, MADV_POPULATE_WRITE);
	});
#endif
}
