// FTeskuImportMetadata: the import's "Writing metadata" step: each final mesh gets its record,
// material fingerprint, slot records and physical materials, geometry key, search and entity tags
// and the source file it re-imports from, and is added to the result. Game thread.
#pragma once

#include "CoreMinimal.h"

struct FTeskuImportContext;
struct FTeskuImportedMesh;

class TESKUEDITOR_API FTeskuImportMetadata
{
public:
	/** Writes the metadata of every entry of the context's meshes, in order. */
	static void WriteMetadata(FTeskuImportContext& Context);
	/** Writes the metadata of one final mesh. */
	static void WriteMeshMetadata(FTeskuImportContext& Context, const FTeskuImportedMesh& Entry);
	/** Works out the whole-description digests WriteMetadata needs and keeps them for the meshes'
	 *  revisions, so it finds them kept while the meshes are unchanged. Holds the game thread. */
	static void ComputeDigests(const TArray<FTeskuImportedMesh>& Entries);
};
