// FTeskuGeometryKey: the identity of a Static Mesh's geometry, by which a retexture of a mesh
// already in the project is recognised.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
struct FMeshDescription;

/** Hash, proportions and counts of a mesh's LOD 0; not valid while the hash is empty. */
struct TESKUEDITOR_API FTeskuGeometryKey
{
	FTeskuGeometryKey();
	FTeskuGeometryKey(const FTeskuGeometryKey& Other);
	FTeskuGeometryKey(FTeskuGeometryKey&& Other);
	FTeskuGeometryKey& operator=(const FTeskuGeometryKey& Other);
	FTeskuGeometryKey& operator=(FTeskuGeometryKey&& Other);
	~FTeskuGeometryKey();

	/** Lower-case hexadecimal SHA-1 over the geometry. */
	FString Hash;
	/** The bounding box's extents divided by its largest extent. */
	FVector Proportions = FVector::ZeroVector;
	int32 NumVertices = 0;
	int32 NumTriangles = 0;
	int32 NumSections = 0;

	bool IsValid() const { return !Hash.IsEmpty(); }

	/** The key of the mesh's LOD 0; a default key for a null mesh or one without a LOD 0 description. */
	static FTeskuGeometryKey Compute(const UStaticMesh* Mesh);
	/** The key of a LOD 0 description, on any thread: what Compute works out and keeps. */
	static FTeskuGeometryKey Of(const FMeshDescription& Description);
	/** A key whose digest is still to be worked out, with the bytes the digest reads in a buffer of its own. */
	struct FUndigested;
	/** What Of reads of a description, on any thread: the digest can then be worked out without it. */
	static FUndigested Gather(const FMeshDescription& Description);
	/** Gather's first part, on any thread: the counts and proportions, and room set aside for the triangles. */
	static FUndigested StartGather(const FMeshDescription& Description);
	/** StartGather into Room when it has GatheredBytes' size: room made beforehand, off the game thread. */
	static FUndigested StartGather(const FMeshDescription& Description, TArray<uint8> Room);
	/** The size of the bytes StartGather makes room for. */
	static int32 GatheredBytes(const FMeshDescription& Description);
	/** Writes up to MaxTriangles more triangles of the description StartGather read (all at once where a
	 *  triangle slot is free); true once every triangle is written. */
	static bool GatherMore(const FMeshDescription& Description, FUndigested& Gathered, int32 MaxTriangles);
	/** The gathered key with its hash, on any thread: Of's key of the description gathered. */
	static FTeskuGeometryKey Digest(FUndigested Gathered);
	/** The kind Compute keeps its key under in the mesh-derived cache. */
	static FName CacheKind();
	/** True when the two match within 0.02 on every axis; a component that is not a number never matches. */
	static bool SameProportions(const FVector& A, const FVector& B);
	/**
	 * True when B has A's topology, UVs, sections, proportions and vertex layout; otherwise false,
	 * with the first difference found written into OutReason when one is given.
	 */
	static bool SameShape(const UStaticMesh* A, const UStaticMesh* B, FString* OutReason);
};

struct FTeskuGeometryKey::FUndigested
{
	/** Counts and proportions; the hash is empty. */
	FTeskuGeometryKey Key;
	TArray<uint8> Bytes;
	/** The triangles written into Bytes so far. */
	int32 NumGathered = 0;
};
