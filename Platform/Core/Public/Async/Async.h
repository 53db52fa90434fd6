// Async, AsyncThread and AsyncTask: run work on another thread (a new recorded thread, the worker
// pool) or on the game thread, and get its result through a TFuture.
#pragma once

#include <type_traits>
#include "Async/Future.h"
#include "Async/TaskGraphInterfaces.h"
#include "HAL/ThreadPriority.h"
#include "Templates/Function.h"

enum class EAsyncExecution
{
	/** The worker pool. */
	TaskGraph,
	/** The game thread's queue, run by the engine loop. */
	TaskGraphMainThread,
	/** A new thread of its own. */
	Thread,
	ThreadIfForkSafe,
	/** The worker pool. */
	ThreadPool,
	LargeThreadPool,
};

namespace UE::Core::Private
{
	CORE_API void DispatchAsync(EAsyncExecution Execution, TUniqueFunction<void()>&& Work);
	CORE_API void DispatchNamedThreadTask(ENamedThreads::Type Thread, TUniqueFunction<void()>&& Work);

	template <typename ResultType, typename CallableType>
	void RunIntoPromise(TPromise<ResultType>& Promise, CallableType& Callable)
	{
		if constexpr (std::is_void_v<ResultType>)
		{
			Callable();
			Promise.SetValue();
		}
		else
		{
			Promise.SetValue(Callable());
		}
	}
}

/** Runs Callable as Execution says; the future holds its result. CompletionCallback, when given,
 *  runs on the same thread right after the result is set. */
template <typename CallableType>
auto Async(EAsyncExecution Execution, CallableType&& Callable, TUniqueFunction<void()> CompletionCallback = nullptr)
	-> TFuture<std::invoke_result_t<std::decay_t<CallableType>&>>
{
	using FResult = std::invoke_result_t<std::decay_t<CallableType>&>;
	TPromise<FResult> Promise(MoveTemp(CompletionCallback));
	TFuture<FResult> Future = Promise.GetFuture();
	UE::Core::Private::DispatchAsync(Execution,
		[Promise = MoveTemp(Promise), Function = std::decay_t<CallableType>(Forward<CallableType>(Callable))]() mutable
		{
			UE::Core::Private::RunIntoPromise(Promise, Function);
		});
	return Future;
}

/** Runs Callable on a new thread of its own. */
template <typename CallableType>
auto AsyncThread(CallableType&& Callable, uint32 StackSize = 0, EThreadPriority ThreadPri = TPri_Normal,
	TUniqueFunction<void()> CompletionCallback = nullptr)
{
	return Async(EAsyncExecution::Thread, Forward<CallableType>(Callable), MoveTemp(CompletionCallback));
}

/** Queues Function for the named thread: the game thread's queue, or the worker pool for the
 *  other targets. From the game thread too, a game-thread task runs later, never at once. */
inline void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	UE::Core::Private::DispatchNamedThreadTask(Thread, MoveTemp(Function));
}
