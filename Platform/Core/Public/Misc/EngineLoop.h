// FEngineLoop: the one loop of the process, on the game thread. Each pass runs the game thread's
// queued tasks (until none is left, so tasks queued by tasks run in the same pass), then ticks the
// core ticker, then the tick hooks of other modules (the HTTP manager). Tasks queued while the
// ticker or the hooks run wait for the next pass. Between passes the loop waits for work rather
// than sleeping: a posted game-thread task, a WakeUp, or what a module's work waiter watches (the
// HTTP server's sockets) ends the wait at once.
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

	/** Ticks, then waits for work until the next pass is due (TickIntervalSeconds after the last
	 *  one began), until exit is requested. Answers 0. */
	static int32 RunUntilExitRequested(double TickIntervalSeconds = 0.01);

	/** Game thread: blocks until work arrives or MaxSeconds pass; answers at once when woken
	 *  since the last wait. */
	static void WaitForWork(double MaxSeconds);
	/** Any thread: the current or the next WaitForWork answers at once. */
	static void WakeUp();
	/** A module whose work arrives on its own waits in place of the loop: Wait blocks the game
	 *  thread until that work is ready or the time passes (false when it cannot wait now, and the
	 *  loop waits as it would without it), Wake (any thread) ends that wait or the next one. The
	 *  last one set is used; clearing it with its handle restores the loop's own wait. */
	static FDelegateHandle SetWorkWaiter(TFunction<bool(double)> Wait, TFunction<void()> Wake);
	static void ClearWorkWaiter(FDelegateHandle Handle);

	/** SIGINT and SIGTERM request engine exit; a second one ends the process at once. */
	static void InstallSignalHandlers();

	/** Raises OnEnginePreExit, then OnPreExit. */
	static void PreExit();
	/** Runs the tasks still queued, stops the worker pool, waits up to JoinTimeoutSeconds for the
	 *  recorded threads, then raises OnExit. True when every recorded thread has ended. */
	static bool Exit(double JoinTimeoutSeconds = 10.0);
};
