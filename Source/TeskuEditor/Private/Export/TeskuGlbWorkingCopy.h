// FTeskuGlbWorkingCopy: the export's working copy, made from every part's LOD 0 description on the
// game thread in steps of bounded time, so the loop can run between them. It is what appending
// each part (moved by its transform, its UV channel as channel 0, without vertex colours) into one
// description would give, groups of the same slot made one; a part whose mesh changes between two
// steps makes the copy start again from the first part.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "Misc/Optional.h"
#include "TeskuError.h"
#include "TeskuGlbPart.h"
#include "TeskuGlbSlot.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UStaticMesh;

class FTeskuGlbWorkingCopy
{
public:
	/** After this many starts again the copy is read to its end in one step, so edits made every frame cannot hold it up. */
	static constexpr int32 MaxRestarts = 3;

	/** The parts must outlive the copy. */
	FTeskuGlbWorkingCopy(const TArray<FTeskuGlbPart>& InParts, bool bInSingleSlot);

	/** The refusal of a part that has no description of LOD 0 (or no mesh). */
	static FTeskuError NoGeometryError(const FTeskuGlbPart& Part);

	/**
	 * Game thread: reads on for about Seconds (0 or less: to the end), and at most MaxElements
	 * elements when that is above 0. True when more is left; false when the copy is done or failed
	 * (Error: a part without LOD 0, or Cancelled when a part's mesh is gone).
	 */
	bool Step(double Seconds, int32 MaxElements = 0);

	/**
	 * Set: a step with a time limit leaves the letting go of the derived lists at the end to
	 * ReleaseLeftLists, in a step of its own that reads nothing; the next step lets them go when
	 * ReleaseLeftLists was not called.
	 */
	void LeaveListsToRelease(bool bLeave) { bLeaveLists = bLeave; }
	/** Any thread, between two steps: lets go of the lists the last step left; false when it left none. It reads no part. */
	bool ReleaseLeftLists();
	/**
	 * Any thread, between two steps: makes room ahead for one of the current part's containers not
	 * yet read into, from the sizes its first step took; false when none is left. It reads no part.
	 */
	bool ReserveAhead();

	bool IsDone() const { return bDone; }
	/** How many times a changed mesh made the copy start again. */
	int32 Restarts() const { return RestartCount; }

	/** Set only once the copy is done: the working description, its slots in order (group i is slot i's) and the parts' triangles. */
	FMeshDescription Mesh;
	TArray<FTeskuGlbSlot> Slots;
	int32 Triangles = 0;
	TOptional<FTeskuError> Error;

private:
	enum class EPhase : uint8
	{
		Vertices,
		Edges,
		Instances,
		Polygons,
	};

	/** A part's mesh as the copy began (none when it had none), and its state when its reading began. */
	struct FWatched
	{
		TWeakObjectPtr<UStaticMesh> Mesh;
		bool bRead = false;
		uint64 Revision = 0;
	};

	void Restart();
	/** False when a part read so far changed; Error is set when a part's mesh is gone. */
	bool StillAsRead();
	void BeginPart(const FMeshDescription& Source);
	/** What one step may still read. */
	struct FBudget
	{
		double Deadline = 0.0;
		int32 ElementsLeft = 0;
		bool IsSpent() const;
		/** The time alone: work that reads no elements (making room, letting lists go) ends a step only by it. */
		bool IsPastDeadline() const;
	};
	/** Makes room in the copy for one of the current phase's containers; true once all of them have it. */
	bool ReserveForPhase(const FMeshDescription& Source);
	/** Makes room for the part's container of that index (in ContainerSizes' order). */
	void ReserveContainer(int32 Container);
	/** Each reads its elements of the current part from the cursor on; true when all are read, false when the budget ran out first. */
	bool ReadVertices(const FMeshDescription& Source, FBudget& Budget);
	bool ReadEdges(const FMeshDescription& Source, FBudget& Budget);
	bool ReadInstances(const FMeshDescription& Source, FBudget& Budget);
	bool ReadPolygons(const FMeshDescription& Source, FBudget& Budget);

	const TArray<FTeskuGlbPart>& Parts;
	const bool bSingleSlot;
	TArray<FWatched> Watched;
	TMap<FName, int32> SlotIndexOfName;
	TArray<FPolygonGroupID> WorkingGroups;
	int32 RestartCount = 0;
	bool bDone = false;
	bool bLeaveLists = false;
	bool bReleaseLeft = false;

	// The part being read.
	int32 PartIndex = 0;
	bool bPartBegun = false;
	EPhase Phase = EPhase::Vertices;
	int32 Cursor = 0;
	bool bPhaseReserved = false;
	/** How many of the current phase's containers have room made. */
	int32 PhaseReserves = 0;
	/** The part's sizes in the order its containers are read into: vertices, edges, instances, triangles, polygons. */
	static constexpr int32 Containers = 5;
	int32 ContainerSizes[Containers] = {};
	/** How many of the part's containers have room made, ahead or as their phase began. */
	int32 ContainersReserved = Containers;
	TArray<FVertexID> VertexMap;
	TArray<FVertexInstanceID> InstanceMap;
	TMap<FPolygonGroupID, FPolygonGroupID> GroupMap;
	FMatrix Matrix;
	FMatrix NormalMatrix;
	bool bMirrors = false;
	int32 UvChannels = 0;
	/** The part's channel read into channel 0 of the copy (its own 0 unless it brings another). */
	int32 FirstUvSource = 0;
	TArray<FVertexInstanceID> Contour;
};
