// FCommandLine: the process's command line (without the program name), set once at start-up.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

struct CORE_API FCommandLine
{
	/** Replaces the command line. */
	static bool Set(const TCHAR* NewCommandLine);
	/** Adds text at the end (the caller supplies the separating space). */
	static void Append(const TCHAR* AppendString);
	/** The command line; stays valid until the next Set or Append. */
	static const TCHAR* Get();
	static const TCHAR* GetOriginal();
	static bool IsInitialized();
	/** Builds a command line from main's arguments; an argument with spaces is quoted (key="a b"). */
	static FString BuildFromArgV(const TCHAR* Prefix, int32 ArgC, char** ArgV, const TCHAR* Suffix);
};
