/*
 * Runs an FRunnable on a std::thread whose life is tied to an FRunnableThread object. Create
 * records the thread, starts it and blocks until Init has returned there; the new thread then goes
 * through Run and Exit and reports its end to the registry. The destructor asks a runnable that is
 * still running to stop and then joins, so deleting the object can block until Run returns.
 */
#include "HAL/RunnableThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include "HAL/PlatformTLS.h"
#include "HAL/Runnable.h"
#include "HAL/ThreadRegistry.h"

namespace
{
	thread_local FRunnableThread* GCurrentRunnableThread = nullptr;
}

struct FRunnableThread::FImpl
{
	std::thread Thread;
	uint64 Token = 0;
	std::mutex Mutex;
	std::condition_variable StartedSignal;
	bool bStarted = false;
	bool bFinished = false;
	// Lets one caller at a time test and join Thread. It is apart from Mutex because the ending
	// thread needs Mutex to set bFinished while a joiner waits.
	std::mutex JoinMutex;
};

FRunnableThread::FRunnableThread() = default;

FRunnableThread* FRunnableThread::Create(FRunnable* InRunnable, const TCHAR* InThreadName, uint32 InStackSize,
	EThreadPriority InThreadPri, uint64 InThreadAffinityMask, EThreadCreateFlags InCreateFlags)
{
	if (!InRunnable || UE::Core::Private::FThreadRegistry::Get().IsAtLiveLimit()) { return nullptr; }

	FRunnableThread* NewThread = new FRunnableThread();
	NewThread->Runnable = InRunnable;
	NewThread->ThreadName = InThreadName ? FString(InThreadName) : FString(TEXT("Unnamed"));
	NewThread->Priority = InThreadPri;
	NewThread->Impl = new FImpl();
	FImpl& Impl = *NewThread->Impl;
	// Recorded before the start, because the thread's first act is to look up its record by this
	// token.
	Impl.Token = UE::Core::Private::FThreadRegistry::Get().Record(NewThread->ThreadName);

	try
	{
		Impl.Thread = std::thread([NewThread]()
			{
				FImpl& Self = *NewThread->Impl;
				UE::Core::Private::FThreadRegistry::Get().Started(Self.Token);
				GCurrentRunnableThread = NewThread;
				const bool bInitialised = NewThread->Runnable->Init();
				{
					std::lock_guard<std::mutex> Lock(Self.Mutex);
					NewThread->ThreadID = FPlatformTLS::GetCurrentThreadId();
					Self.bStarted = true;
				}
				Self.StartedSignal.notify_all();
				// A failed Init skips Run and Exit, but Create still returns the object.
				if (bInitialised)
				{
					NewThread->Runnable->Run();
					NewThread->Runnable->Exit();
				}
				GCurrentRunnableThread = nullptr;
				{
					std::lock_guard<std::mutex> Lock(Self.Mutex);
					Self.bFinished = true;
				}
				UE::Core::Private::FThreadRegistry::Get().Finished(Self.Token);
			});
	}
	catch (const std::system_error&)
	{
		// No thread exists to report its own end, so the record is removed here.
		UE::Core::Private::FThreadRegistry::Get().Finished(Impl.Token);
		delete NewThread;
		return nullptr;
	}

	// Like the engine, hand the thread out only once the runnable's Init has run.
	std::unique_lock<std::mutex> Lock(Impl.Mutex);
	// The flag covers a signal sent before this wait began, as well as spurious wake-ups.
	Impl.StartedSignal.wait(Lock, [&Impl]() { return Impl.bStarted; });
	return NewThread;
}

FRunnableThread* FRunnableThread::GetRunnableThread()
{
	return GCurrentRunnableThread;
}

FRunnableThread::~FRunnableThread()
{
	if (Impl)
	{
		bool bFinished;
		{
			std::lock_guard<std::mutex> Lock(Impl->Mutex);
			bFinished = Impl->bFinished;
		}
		// A runnable that has ended may already be gone: only a running one is asked to stop.
		if (!bFinished && Runnable) { Runnable->Stop(); }
		// The thread's body uses Impl until its last step, so the join comes before the delete.
		WaitForCompletion();
		delete Impl;
	}
}

// Stopping is a request to the runnable; without bShouldWait the thread may still be running on
// return.
bool FRunnableThread::Kill(bool bShouldWait)
{
	if (Runnable) { Runnable->Stop(); }
	if (bShouldWait) { WaitForCompletion(); }
	return true;
}

void FRunnableThread::WaitForCompletion()
{
	if (!Impl) { return; }
	std::lock_guard<std::mutex> Lock(Impl->JoinMutex);
	// A thread cannot wait for itself; from its own body this returns at once.
	if (Impl->Thread.joinable() && Impl->Thread.get_id() != std::this_thread::get_id()) { Impl->Thread.join(); }
}
