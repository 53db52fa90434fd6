#include "HAL/PlatformMemory.h"

#include <malloc.h>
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
