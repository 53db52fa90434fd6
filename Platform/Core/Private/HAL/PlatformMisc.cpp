/*
 * Answers questions about the process environment and processor count, ends the process and writes
 * raw debug text to stderr. Text is converted to UTF-8 on its way to the C library.
 */
#include "HAL/PlatformMisc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <unistd.h>
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "CoreGlobals.h"

namespace
{
	// getenv and setenv race with each other; every use here goes through this lock.
	std::mutex GEnvironmentMutex;
}

FString FPlatformMisc::GetEnvironmentVariable(const TCHAR* VariableName)
{
	if (!VariableName || !*VariableName) { return FString(); }
	const std::string Name = FString(VariableName).ToUtf8();
	std::lock_guard<std::mutex> Lock(GEnvironmentMutex);
	const char* Value = std::getenv(Name.c_str());
	return Value ? FString(std::string(Value)) : FString();
}

void FPlatformMisc::SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value)
{
	if (!VariableName || !*VariableName) { return; }
	const std::string Name = FString(VariableName).ToUtf8();
	std::lock_guard<std::mutex> Lock(GEnvironmentMutex);
	// An empty value removes the variable, which GetEnvironmentVariable cannot tell apart from an
	// empty one.
	if (!Value || !*Value) { unsetenv(Name.c_str()); }
	else { setenv(Name.c_str(), FString(Value).ToUtf8().c_str(), 1); }
}

int32 FPlatformMisc::NumberOfCores()
{
	// The cores this process may run on: a process held to some of them cannot use more.
	cpu_set_t Allowed;
	CPU_ZERO(&Allowed);
	if (sched_getaffinity(0, sizeof(Allowed), &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) { return (int32)CPU_COUNT(&Allowed); }
	const long Count = sysconf(_SC_NPROCESSORS_ONLN);
	return Count > 0 ? (int32)Count : 1;
}

int32 FPlatformMisc::NumberOfCoresIncludingHyperthreads()
{
	// The affinity mask counts logical processors, so hyperthreads are already included.
	return NumberOfCores();
}

int32 FPlatformMisc::NumberOfWorkerThreadsToSpawn()
{
	const int32 Cores = NumberOfCores();
	// Leaves one core for the calling side: 8 cores give 7 workers, while 2 or 1 give 1.
	return Cores > 2 ? Cores - 1 : 1;
}

void FPlatformMisc::RequestExit(bool bForce, const TCHAR* CallSite)
{
	if (!bForce)
	{
		RequestEngineExit(CallSite ? CallSite : TEXT("FPlatformMisc::RequestExit"));
		return;
	}
	// _exit skips exit handlers and does not flush stdio buffers, so pending output is written out
	// first.
	std::fflush(stdout);
	std::fflush(stderr);
	_exit(GIsCriticalError ? 3 : 0);
}

void FPlatformMisc::LowLevelOutputDebugString(const TCHAR* Message)
{
	if (!Message) { return; }
	std::fputs(TCHAR_TO_UTF8(Message), stderr);
	std::fflush(stderr);
}

uint32 FPlatformMisc::GetLastError()
{
	// errno belongs to the calling thread and later library calls may overwrite it, so read it
	// right after the failure.
	return (uint32)errno;
}
