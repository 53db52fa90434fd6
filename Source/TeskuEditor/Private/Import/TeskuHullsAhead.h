// FTeskuHullsAhead: a large mesh's collision hulls, started on a job worker as soon as its geometry is
// final, so they are worked out beside the mesh's build; the collision step takes them when the mesh
// and the shapes asked for are still those they were started for, and works them out itself otherwise.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicsEngine/ConvexElem.h"
#include "TeskuLod0Geometry.h"

class FTeskuJob;

class FTeskuHullsAhead
{
public:
	/** One approximation's hulls (none for the bounding shapes), and whether its decomposition fell back to one hull. */
	struct FHullSet
	{
		TArray<FKConvexElem> Hulls;
		bool bDecompositionFailed = false;
	};

	FTeskuHullsAhead(uint64 InRevision, TArray<ETeskuColliderApproximation> InApproximations, bool bInRigidBody,
		TSharedRef<const FTeskuLod0Geometry> InPoints, TSharedRef<TArray<FHullSet>> InSets, TSharedRef<FTeskuJob> InJob);
	/** A job no collision step took is cancelled: its worker lets go of the points alone. */
	~FTeskuHullsAhead();
	FTeskuHullsAhead(const FTeskuHullsAhead&) = delete;
	FTeskuHullsAhead& operator=(const FTeskuHullsAhead&) = delete;

	/** The mesh's revision when the points were read: a revision names one mesh in one state. */
	const uint64 Revision;
	const TArray<ETeskuColliderApproximation> Approximations;
	const bool bRigidBody;
	const TSharedRef<const FTeskuLod0Geometry> Points;
	/** Written by the job's worker; read once the job has ended. */
	const TSharedRef<TArray<FHullSet>> Sets;
	const TSharedRef<FTeskuJob> Job;
	/** Set when the collision step has waited for the job. */
	bool bTaken = false;
};
