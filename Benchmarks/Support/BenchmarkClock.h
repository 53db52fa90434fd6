// The measures every benchmark program prints: wall time (and the thread's own processor time) and the memory high-water mark.
#pragma once

#include <chrono>
#include <sys/resource.h>
#include <time.h>

namespace UE::Benchmarks
{
	/** Seconds on the monotonic clock. */
	inline double NowSeconds()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	/** Seconds of processor time the calling thread has used: on a busy machine, the part of a step's wall time that was its own work. */
	inline double ThreadCpuSeconds()
	{
		timespec Now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}

	/** The process's resident memory high-water mark, in MiB. */
	inline double PeakMiB()
	{
		struct rusage Usage;
		getrusage(RUSAGE_SELF, &Usage);
		return double(Usage.ru_maxrss) / 1024.0;
	}
}
