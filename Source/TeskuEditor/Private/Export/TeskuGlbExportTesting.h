// Test seam of the upload GLB: the size the upload cap sees, so the cap's edge is tested without
// writing 100 MB files, and a hook at the start of the work handed to workers.
#pragma once

#include "CoreMinimal.h"

namespace TeskuGlbTesting
{
	/** The cap checks this many bytes instead of the file's; a negative size means the file's own. */
	void SetMeasuredSize(int64 Bytes);
	/** Runs at the start of each piece of the export's work handed to a worker, on that worker; an empty function clears it. */
	void SetBeforeWork(TFunction<void()> Hook);
}
