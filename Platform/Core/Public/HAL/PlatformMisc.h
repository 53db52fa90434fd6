// FPlatformMisc: environment variables, processor counts, exit requests and debug output.
#pragma once

#include "HAL/Platform.h"

class FString;

struct CORE_API FPlatformMisc
{
	/** The variable's value; empty when it is not set. */
	static FString GetEnvironmentVariable(const TCHAR* VariableName);
	/** Sets the variable; an empty or null value removes it. */
	static void SetEnvironmentVar(const TCHAR* VariableName, const TCHAR* Value);

	static int32 NumberOfCores();
	static int32 NumberOfCoresIncludingHyperthreads();
	static int32 NumberOfWorkerThreadsToSpawn();

	/** Asks the engine loop to stop; with bForce the process ends at once. */
	static void RequestExit(bool bForce, const TCHAR* CallSite = nullptr);

	/** Writes the text to standard error as it is. */
	static void LowLevelOutputDebugString(const TCHAR* Message);
	static const TCHAR* GetDefaultPathSeparator() { return TEXT("/"); }
	static bool IsDebuggerPresent() { return false; }
	/** The error of the last failed system call on this thread (errno). */
	static uint32 GetLastError();
};
