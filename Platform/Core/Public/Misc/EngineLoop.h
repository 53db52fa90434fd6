// FEngineLoop: the one loop of the process, on the game thread. Each pass runs the game thread's
// queued tasks (until none is left, so tasks queued by tasks run in the same pass), then ticks the
// core ticker, then the tick hooks of other modules (the HTTP manager). Tasks queued while the
// ticker or the hooks run wait for the next pass.
#pragma once

#include "HAL/Platform.h"
#include "Delegates/IDelegateInstance.h"
#include "Templates/Function.h"

class CORE_API FEngineLoop
{
public:
	/** Makes the calling thread the game thread. */
	static void Init();

	/** One pass with the given delta; game thread only. */
	static void Tick(float DeltaSeconds);
	/** One pass with the time since the previous pass (FPlatformTime); answers that delta. */
	static float TickOnce();

	/** Adds a function called with the delta on every pass after the core ticker. */
	static FDelegateHandle AddTickHook(const TCHAR* Name, TFunction<void(float)> Hook);
	static void RemoveTickHook(FDelegateHandle Handle);

	/** Ticks, then sleeps TickIntervalSeconds, until exit is requested. Answers 0. */
	static int32 RunUntilExitRequested(double TickIntervalSeconds = 0.01);

	/** SIGINT and SIGTERM request engine exit; a second one ends the process at once. */
	static void InstallSignalHandlers();

	/** Raises OnEnginePreExit, then OnPreExit. */
	static void PreExit();
	/** Runs the tasks still queued, stops the worker pool, waits up to JoinTimeoutSeconds for the
	 *  recorded threads, then raises OnExit. True when every recorded thread has ended. */
	static bool Exit(double JoinTimeoutSeconds = 10.0);
};
