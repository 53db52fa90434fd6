// Between two long game-thread steps of an import of a large mesh, one pass of the engine loop keeps
// the editor responsive, as a wait on a worker does.
#pragma once

#include "Jobs/TeskuJobWait.h"
#include "Misc/ITransaction.h"

namespace Tesku::Import
{
	/** One pass, on the game thread only; none while an undo step is open (a pass would let other edits into it). */
	inline void PassBetweenSteps()
	{
		if (!GUndo) { FTeskuJobWait::Pass(); }
	}
}
