// The two measures every benchmark program prints: wall time and the memory high-water mark.
#pragma once

#include <chrono>
#include <sys/resource.h>

namespace UE::Benchmarks
{
	/** Seconds on the monotonic clock. */
	inline double NowSeconds()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	/** The process's resident memory high-water mark, in MiB. */
	inline double PeakMiB()
	{
		struct rusage Usage;
		getrusage(RUSAGE_SELF, &Usage);
		return double(Usage.ru_maxrss) / 1024.0;
	}
}
