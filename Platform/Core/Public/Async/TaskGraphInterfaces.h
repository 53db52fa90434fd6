// ENamedThreads and FTaskGraphInterface: where a task runs. The game thread's queue is drained by
// the engine loop (or by ProcessThreadUntilIdle); every other target runs on the worker pool.
#pragma once

#include "HAL/Platform.h"

namespace ENamedThreads
{
	enum Type : int32
	{
		UnusedAnchor = -1,
		RHIThread = 0,
		GameThread = 1,
		ActualRenderingThread = 2,
		AnyThread = 0xff,

		ThreadIndexMask = 0xff,
		MainQueue = 0x000,
		LocalQueue = 0x100,
		QueueIndexMask = 0x100,
		NormalTaskPriority = 0x000,
		HighTaskPriority = 0x200,
		NormalThreadPriority = 0x000,
		HighThreadPriority = 0x400,
		BackgroundThreadPriority = 0x800,

		GameThread_Local = GameThread | LocalQueue,
		AnyHiPriThreadNormalTask = AnyThread | HighThreadPriority | NormalTaskPriority,
		AnyHiPriThreadHiPriTask = AnyThread | HighThreadPriority | HighTaskPriority,
		AnyNormalThreadNormalTask = AnyThread | NormalThreadPriority | NormalTaskPriority,
		AnyNormalThreadHiPriTask = AnyThread | NormalThreadPriority | HighTaskPriority,
		AnyBackgroundThreadNormalTask = AnyThread | BackgroundThreadPriority | NormalTaskPriority,
		AnyBackgroundHiPriTask = AnyThread | BackgroundThreadPriority | HighTaskPriority,
	};

	inline Type GetThreadIndex(Type ThreadAndIndex) { return (Type)(ThreadAndIndex & ThreadIndexMask); }
}

/** The engine's task system, as far as the game thread's queue goes. */
class CORE_API FTaskGraphInterface
{
public:
	static FTaskGraphInterface& Get();
	static bool IsRunning() { return true; }

	/** Runs the named thread's queued tasks, including ones they queue, until none is left. Only
	 *  the game thread has a queue to process, and only the game thread may process it. */
	void ProcessThreadUntilIdle(ENamedThreads::Type CurrentThread);
	/** GameThread on the game thread, AnyThread elsewhere. */
	ENamedThreads::Type GetCurrentThreadIfKnown(bool bLocalQueue = false) const;
	int32 GetNumWorkerThreads() const;
};
