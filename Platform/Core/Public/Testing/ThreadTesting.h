// Test seams of the recorded threads (FRunnableThread, Async, the worker pool).
#pragma once

#include "HAL/Platform.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

namespace UE::Testing
{
	/** Recorded threads whose work has not ended yet (worker-pool threads included). */
	CORE_API int32 NumLiveThreads();
	/** Their names. */
	CORE_API TArray<FString> LiveThreadNames();
	/** Stops the worker pool (after its queued work) and waits up to TimeoutSeconds for every
	 *  recorded thread to end; true when none is left. The pool starts again when next used. */
	CORE_API bool JoinAllThreads(double TimeoutSeconds);
	/** As JoinAllThreads, but threads that live as long as their module (the HTTP manager's)
	 *  may go on running: waits only for the others. */
	CORE_API bool JoinAllThreadsExcept(double TimeoutSeconds, const TArray<FString>& LongLivedNames);
	/** Threads of Async and the worker pool that have ended and are not joined yet. */
	CORE_API int32 NumUnjoinedThreads();
	/** With a limit above 0, starting a thread (FRunnableThread, Async) fails once that many
	 *  recorded threads are live, as it does under the system's thread limit; 0 lifts it. */
	CORE_API void SetThreadLimit(int32 MaxLiveThreads);
}
