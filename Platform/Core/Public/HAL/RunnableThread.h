// FRunnableThread: a real thread running an FRunnable, recorded so shut-down and tests can
// wait for it.
#pragma once

#include "HAL/Platform.h"
#include "HAL/ThreadPriority.h"
#include "Containers/UnrealString.h"

class FRunnable;

/** A thread running a runnable. Deleting it stops the runnable and waits for the thread. */
class CORE_API FRunnableThread
{
public:
	/** Starts the thread and returns once the runnable's Init has run; null when Runnable is null
	 *  or the thread could not start. The runnable is not owned. */
	static FRunnableThread* Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize = 0,
		EThreadPriority InThreadPri = TPri_Normal, uint64 InThreadAffinityMask = 0,
		EThreadCreateFlags InCreateFlags = EThreadCreateFlags::None);

	/** The runnable thread the caller runs on; null on other threads. */
	static FRunnableThread* GetRunnableThread();

	virtual ~FRunnableThread();

	/** Calls the runnable's Stop; with bShouldWait also waits until the thread has ended. */
	bool Kill(bool bShouldWait = true);
	/** Waits until the thread has ended. */
	void WaitForCompletion();
	/** Nothing to do: threads here are not suspended. */
	void Suspend(bool bShouldPause = true) {}
	void SetThreadPriority(EThreadPriority NewPriority) { Priority = NewPriority; }
	EThreadPriority GetThreadPriority() const { return Priority; }

	uint32 GetThreadID() const { return ThreadID; }
	const FString& GetThreadName() const { return ThreadName; }

	FRunnableThread(const FRunnableThread&) = delete;
	FRunnableThread& operator=(const FRunnableThread&) = delete;

private:
	struct FImpl;

	FRunnableThread();

	FImpl* Impl = nullptr;
	FRunnable* Runnable = nullptr;
	FString ThreadName;
	uint32 ThreadID = 0;
	EThreadPriority Priority = TPri_Normal;
};
