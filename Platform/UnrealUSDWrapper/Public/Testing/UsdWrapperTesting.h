// What tests read of the USD wrapper: this thread's allocator scopes, stages opened without one,
// stages read from files (and on workers), and the stage cache.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** How many allocator scopes this thread has open now. */
	UNREALUSDWRAPPER_API int32 UsdAllocatorDepth();
	/** Closes without a scope open, on this thread, since the thread started or the last reset. */
	UNREALUSDWRAPPER_API int32 UsdUnbalancedDeactivations();
	/** Stages opened on this thread while no allocator scope was open. */
	UNREALUSDWRAPPER_API int32 UsdOpensOutsideAllocator();
	UNREALUSDWRAPPER_API void ResetUsdAllocatorCounts();

	/** Stages read from their files (not found in the cache) by this process so far. */
	UNREALUSDWRAPPER_API int32 UsdStagesReadFromFiles();
	/** Stages of those read on a worker while the game thread ran the engine loop. */
	UNREALUSDWRAPPER_API int32 UsdStagesReadOnWorkers();
	/** Files from this many bytes are read on a worker when the game thread opens them; 0 restores the default. */
	UNREALUSDWRAPPER_API void SetUsdWorkerOpenBytes(int64 Bytes);

	/** How many stages the stage cache holds. */
	UNREALUSDWRAPPER_API int32 UsdStageCacheSize();
	UNREALUSDWRAPPER_API void ClearUsdStageCache();
}
