/*
 * Asks the kernel for the calling thread's id once per thread.
 */
#include "HAL/PlatformTLS.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32 FPlatformTLS::GetCurrentThreadId()
{
	thread_local const uint32 ThreadId = (uint32)::syscall(SYS_gettid);
	return ThreadId;
}
