// The resident memory of a step: what the process holds now, and the high-water mark since a
// reset, so that a step's own peak can be told apart from what the set-up already holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace UE::Benchmarks
{
	/** A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); 0 when it cannot be read. */
	inline double StatusMiB(const char* Field)
	{
		double KiB = 0.0;
		if (FILE* Status = std::fopen("/proc/self/status", "r"))
		{
			char Line[256];
			const size_t Length = std::strlen(Field);
			while (std::fgets(Line, sizeof(Line), Status))
			{
				if (std::strncmp(Line, Field, Length) == 0 && Line[Length] == ':') { KiB = std::atof(Line + Length + 1); }
			}
			std::fclose(Status);
		}
		return KiB / 1024.0;
	}

	/** The resident memory now, in MiB. */
	inline double ResidentMiB() { return StatusMiB("VmRSS"); }

	/** Starts the resident high-water mark again from the resident memory now. */
	inline void ResetResidentPeak()
	{
		if (FILE* ClearRefs = std::fopen("/proc/self/clear_refs", "w"))
		{
			std::fputs("5", ClearRefs);
			std::fclose(ClearRefs);
		}
	}

	/** The resident high-water mark since the last reset, in MiB. */
	inline double ResidentPeakMiB() { return StatusMiB("VmHWM"); }
}
