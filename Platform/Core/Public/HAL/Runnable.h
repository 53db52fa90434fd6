// FRunnable: the body of a thread started with FRunnableThread::Create.
#pragma once

#include "HAL/Platform.h"

/** Work that runs on a thread of its own: Init, then Run, then Exit, all on that thread. */
class CORE_API FRunnable
{
public:
	virtual ~FRunnable() = default;

	/** Runs first; returning false skips Run and Exit. */
	virtual bool Init() { return true; }
	/** The thread's work; the value is the thread's exit code. */
	virtual uint32 Run() = 0;
	/** Asks Run to end early; called from another thread (Kill). */
	virtual void Stop() {}
	/** Runs after Run. */
	virtual void Exit() {}
};
