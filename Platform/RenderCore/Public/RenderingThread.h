// The game thread's hand-over to the renderer. The stand-in renders synchronously, so nothing is
// ever queued; a flush is counted so tests can see that a caller waited.
#pragma once

#include "CoreMinimal.h"

/** Waits until the renderer has run every queued command. */
RENDERCORE_API void FlushRenderingCommands();

namespace UE::Testing
{
	/** Flushes since the process started. */
	RENDERCORE_API int32 GetRenderingFlushCount();
}
