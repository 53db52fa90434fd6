// One static mesh build run on a worker: what it read (snapshots of the descriptions, a copy of the
// settings), what it made, and the builds of the same mesh it superseded while they still ran.
#pragma once

#include <atomic>

#include "CoreMinimal.h"
#include "Async/Future.h"
#include "StaticMesh/StaticMeshBuild.h"
#include "StaticMeshResources.h"

struct FMeshDescription;

namespace UE::Engine::Private
{
	struct FStaticMeshAsyncBuild
	{
		FStaticMeshBuildInputs Inputs;
		/** One per LOD built; let go of on the worker once the build has read them. */
		TArray<TSharedPtr<const FMeshDescription>> Snapshots;
		/**
		 * The build this one superseded before it was applied. Its render data are dropped, but the
		 * sections it named reach the mesh's maps first, as they would had the two run one after the other.
		 */
		TSharedPtr<FStaticMeshAsyncBuild> Superseded;
		/** The arrays of the render data this build replaces, whose room it fills again. */
		TArray<FStaticMeshLODResources> Replaced;
		FStaticMeshBuildResult Result;
		/** Per build, oldest first (superseded ones, then this one), each LOD's section slots. */
		TArray<TArray<TArray<int32>>> SectionSlots;
		TFuture<void> Done;
		/** Set on the game thread when what the build makes is stale: it then only names its sections and ends. */
		std::atomic<bool> bStopped{false};

		void Stop() { bStopped.store(true, std::memory_order_relaxed); }
		/** Worker: waits for the superseded build, then builds; touches no object. */
		void Run();
	};
}
