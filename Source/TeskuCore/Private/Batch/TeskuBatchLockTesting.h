// Measurement seam of the batch engine's lock: a watcher called on the holding thread when a hold
// of an engine lock begins and when it ends, so a benchmark can time each hold on that thread's own
// clocks (its processor time as well as the wall clock).
#pragma once

#include "CoreMinimal.h"

namespace TeskuBatchLockTesting
{
	/** Called with true as a thread's hold begins and false as it ends; null: nothing is called. */
	using FHoldWatcher = void (*)(bool bBegins);
	/** Set before any engine runs and cleared after the last one stopped. */
	TESKUCORE_API void SetHoldWatcher(FHoldWatcher Watcher);
}
