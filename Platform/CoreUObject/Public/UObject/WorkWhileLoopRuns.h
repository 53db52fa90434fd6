// Long work of the game thread done on a worker while the game thread keeps the engine loop
// running, so that no pass of the loop waits for it. The call still returns only once the work has
// ended; what touches objects stays with the caller, before and after it.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

namespace UE::CoreUObject
{
	/**
	 * Whether the calling thread may run loop passes while it waits for work: the game thread,
	 * outside an open undo step (the passes could let another caller's edits into it), outside a
	 * package load and before exit.
	 */
	COREUOBJECT_API bool CanRunLoopWhileWorking();

	/** Runs Work on a worker thread and runs engine-loop passes, at least one, until it has ended. */
	COREUOBJECT_API void RunWorkWhileLoopRuns(TFunction<void()> Work);
}
