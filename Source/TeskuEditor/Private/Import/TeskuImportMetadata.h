// FTeskuImportMetadata: the import's "Writing metadata" step: each final mesh gets its record,
// material fingerprint, slot records and physical materials, geometry key, search and entity tags
// and the source file it re-imports from, and is added to the result. Game thread.
#pragma once

#include "CoreMinimal.h"
#include "Async/Future.h"
#include "Mesh/TeskuGeometryKey.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UStaticMesh;

struct FTeskuImportContext;
struct FTeskuImportedMesh;

class TESKUEDITOR_API FTeskuImportMetadata
{
public:
	/** Writes the metadata of every entry of the context's meshes, in order. */
	static void WriteMetadata(FTeskuImportContext& Context);
	/** Writes the metadata of one final mesh. */
	static void WriteMeshMetadata(FTeskuImportContext& Context, const FTeskuImportedMesh& Entry);
	/** Geometry keys whose digests are worked out on a worker, each with the mesh revision it was read at. */
	struct FPendingKeys
	{
		struct FPending
		{
			TWeakObjectPtr<const UStaticMesh> Mesh;
			uint64 Revision = 0;
			TFuture<FTeskuGeometryKey> Key;
		};
		TArray<FPending> Keys;
		/** A description hash for the material fingerprint, worked out on a worker. */
		struct FPendingHead
		{
			TWeakObjectPtr<const UStaticMesh> Mesh;
			uint64 Revision = 0;
			TFuture<FString> Head;
		};
		TArray<FPendingHead> Heads;
	};
	/** Works out the whole-description digests WriteMetadata needs and keeps them for the meshes'
	 *  revisions, so it finds them kept while the meshes are unchanged. Holds the game thread. */
	static void ComputeDigests(const TArray<FTeskuImportedMesh>& Entries);
	/** ComputeDigests' reads of the descriptions, in steps with a loop pass before each when bRunLoop
	 *  (game thread); the geometry keys' digests go on a worker over bytes of their own, so the loop
	 *  may run until FinishDigests. A mesh changed or gone during a pass gets no digest. */
	static TSharedRef<FPendingKeys> StartDigests(const TArray<FTeskuImportedMesh>& Entries, bool bRunLoop);
	/**
	 * Game thread: the mesh's digests not kept yet, worked out wholly on workers into Into from a
	 * snapshot of its description as it is now, so a build of the mesh may run meanwhile. The
	 * snapshot is held until its digests are done: an edit of the mesh before then copies the
	 * description first. Only for a mesh of DigestsOnWorkersMinTriangles or more.
	 */
	static void StartDigestsOnWorkers(const UStaticMesh* Mesh, FPendingKeys& Into);
	/** The fewest triangles StartDigestsOnWorkers works out digests for: below, a worker costs about what they do. */
	static int32 DigestsOnWorkersMinTriangles();
	/** Sets DigestsOnWorkersMinTriangles; a negative value restores the default. */
	static void SetDigestsOnWorkersMinTrianglesForTesting(int32 Triangles);
	/** Game thread: waits for the keys and hashes, with the loop running when bRunLoop, and keeps each
	 *  for its mesh when the mesh is unchanged since it was read. */
	static void FinishDigests(FPendingKeys& Pending, bool bRunLoop);
	/** The most bytes of a description's part StartDigests hashes in one step; 0 for the default. */
	static void SetHeadBytesPerStepForTesting(uint64 Bytes);
};
