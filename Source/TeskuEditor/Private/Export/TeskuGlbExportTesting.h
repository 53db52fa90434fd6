// Test seam of the upload GLB: the size the upload cap sees, so the cap's edge is tested without
// writing 100 MB files, a hook at the start of the work handed to workers, the size of the steps
// in which the working copy is read, with a hook between two of them, and a hook between two
// pieces of a texture's pixels.
#pragma once

#include "CoreMinimal.h"

namespace TeskuGlbTesting
{
	/** The cap checks this many bytes instead of the file's; a negative size means the file's own. */
	void SetMeasuredSize(int64 Bytes);
	/** Runs at the start of each piece of the export's work handed to a worker, on that worker; an empty function clears it. */
	void SetBeforeWork(TFunction<void()> Hook);
	/** Each step of reading the working copy takes at most this many elements; 0: steps of the export's own time; below 0: one step. */
	void SetReadStepElements(int32 Elements);
	/** Runs on the game thread after each step of reading the working copy that leaves more to read; an empty function clears it. */
	void SetBetweenReadSteps(TFunction<void()> Hook);
	/** Runs on the game thread after each piece of a texture's pixels handed to its encoding worker that leaves more to hand; an empty function clears it. */
	void SetBetweenPixelSteps(TFunction<void()> Hook);
}
