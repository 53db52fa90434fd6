// FStaticMeshCompilingManager: the static mesh builds running on workers. A build reads a read-only
// snapshot of its mesh's descriptions and a copy of its settings; its result is written into the mesh
// on the game thread only, at a loop pass or when a reader waits for it. A newer build of the same
// mesh supersedes an older one, whose result is dropped.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

class UStaticMesh;

class ENGINE_API FStaticMeshCompilingManager
{
public:
	static FStaticMeshCompilingManager& Get();

	/** How many meshes have a build running or waiting to be applied. */
	int32 GetNumRemainingMeshes() const;
	/** Game thread: waits for the meshes' builds and writes their results into them. */
	void FinishCompilation(TArrayView<UStaticMesh* const> StaticMeshes);
	void FinishAllCompilation();
	/** Game thread: writes the results of the builds that have ended (the loop does it each pass); with the
	 *  time limited it stops after a short share of the pass and writes the rest at the next passes. */
	void ProcessAsyncTasks(bool bLimitExecutionTime = false);
	/** Game thread: waits for every worker and drops the results not yet applied (the engine's exit does it). */
	void Shutdown();
};
