// Between two long game-thread steps of an import of a large mesh, one pass of the engine loop keeps
// the editor responsive, as a wait on a worker does.
#pragma once

#include "Engine/StaticMesh.h"
#include "Jobs/TeskuJobWait.h"
#include "Misc/EngineLoop.h"
#include "Misc/ITransaction.h"
#include "StaticMeshCompiler.h"

namespace Tesku::Import
{
	/** One pass, on the game thread only; none while an undo step is open (a pass would let other edits into it). */
	inline void PassBetweenSteps()
	{
		if (!GUndo) { FTeskuJobWait::Pass(); }
	}

	/**
	 * Waits with the loop running for the mesh's build on a worker, which a loop pass writes into the
	 * mesh: a read of its built data (its bounds) would otherwise hold the game thread for the whole
	 * build. Inside an undo step, or off the game thread, the read waits as before.
	 */
	inline void WaitForMeshBuild(const UStaticMesh* Mesh)
	{
		if (GUndo || !IsInGameThread()) { return; }
		while (Mesh && Mesh->IsCompiling())
		{
			FTeskuJobWait::Pass();
			// A build that has ended is written into its mesh here too, should the pass not have done it.
			FStaticMeshCompilingManager::Get().ProcessAsyncTasks();
			// The build's end arrives as a game-thread task, which ends this wait at once.
			if (Mesh->IsCompiling()) { FEngineLoop::WaitForWork(0.05); }
		}
	}
}
