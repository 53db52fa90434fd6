/*
 * Completion of a future is a flag guarded by a mutex, with a condition variable for blocked
 * waiters and one slot for a continuation. Whichever of MarkComplete and SetContinuation comes
 * second runs the continuation, on its own calling thread.
 */
#include "Async/Future.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace UE::Core::Private
{
	struct FFutureStateBase::FImpl
	{
		mutable std::mutex Mutex;
		mutable std::condition_variable Completed;
		bool bComplete = false;
		TUniqueFunction<void()> Continuation;
	};

	FFutureStateBase::FFutureStateBase() : Impl(new FImpl()) {}

	FFutureStateBase::~FFutureStateBase()
	{
		delete Impl;
	}

	bool FFutureStateBase::IsComplete() const
	{
		std::lock_guard<std::mutex> Lock(Impl->Mutex);
		return Impl->bComplete;
	}

	bool FFutureStateBase::WaitFor(double Seconds) const
	{
		std::unique_lock<std::mutex> Lock(Impl->Mutex);
		const auto IsDone = [this]() { return Impl->bComplete; };
		// A negative time waits without limit, while zero just polls the flag.
		if (Seconds < 0)
		{
			Impl->Completed.wait(Lock, IsDone);
			return true;
		}
		return Impl->Completed.wait_for(Lock, std::chrono::duration<double>(Seconds), IsDone);
	}

	void FFutureStateBase::SetContinuation(TUniqueFunction<void()>&& Continuation)
	{
		{
			std::lock_guard<std::mutex> Lock(Impl->Mutex);
			if (!Impl->bComplete)
			{
				// There is one slot, so setting another continuation before completion replaces
				// the earlier one.
				Impl->Continuation = MoveTemp(Continuation);
				return;
			}
		}
		// Called after the lock is released: the mutex is not recursive, so a continuation that
		// queried this state would otherwise deadlock.
		if (Continuation) { Continuation(); }
	}

	void FFutureStateBase::MarkComplete()
	{
		TUniqueFunction<void()> Continuation;
		{
			std::lock_guard<std::mutex> Lock(Impl->Mutex);
			Impl->bComplete = true;
			Continuation = MoveTemp(Impl->Continuation);
		}
		Impl->Completed.notify_all();
		if (Continuation) { Continuation(); }
	}
}
