// Voronoi fracture of a static mesh into the geometry collection a breakable swaps in.
#pragma once

#include "CoreMinimal.h"

class UGeometryCollection;
class UStaticMesh;

namespace TeskuFracture
{
	/** The fewest and the most Voronoi sites a cut uses. */
	constexpr int32 MinPieces = 2;
	constexpr int32 MaxPieces = 200;
	/** Where the collections of meshes on read-only or in-memory mounts go. */
	inline const TCHAR* const RedirectedFolder = TEXT("/Game/Tesku/Fractures");

	/** The kind of the job that cuts a mesh. */
	inline const TCHAR* CutJobKind() { return TEXT("fracture_cut"); }

	/**
	 * Cuts Mesh into Pieces Voronoi cells into Folder/GC_<name>; null, with OutError set, when it
	 * cannot. An existing collection there is cut again in place, and keeps its contents when the
	 * cut fails. Never saves. A large mesh is converted on a worker while the engine loop runs
	 * (in place inside an open undo step); the cut and the pieces' hulls are worked
	 * out on a job worker while the engine loop runs ("Cancelled." when that job is cancelled).
	 */
	UGeometryCollection* MakeGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, const FString& Folder, FString& OutError);
	/** Called on the worker as a cut starts; set it only while no cut runs. Tests cancel the job there. */
	void SetBeforeCutForTesting(TFunction<void()> Hook);
	/** Meshes of this many triangles or more are converted on a worker while the loop runs; 0 restores the default. */
	void SetOffThreadTrianglesForTesting(int32 Triangles);

	/**
	 * The package path of the mesh's geometry collection: next to the mesh, or under
	 * /Game/Tesku/Fractures/<mount>/<folder> for a mesh on a mount nothing is saved to. Empty for a
	 * null mesh.
	 */
	FString GeometryCollectionPathFor(const UStaticMesh* Mesh);

	/** "GC_" + the mesh's name without one leading "SM_" (any case). */
	FString GeometryCollectionName(const UStaticMesh& Mesh);

	/** The Voronoi sites of a cut, in draw order: Pieces clamped to 2..200, scattered in Box from Seed. */
	TArray<FVector> VoronoiSites(const FBox& Box, int32 Pieces, int32 Seed);
}
