// FVoronoiDiagram: the Voronoi cells of a set of sites inside a box. Every cell is a convex
// polyhedron: its corners, its faces as corner lists, each face's outward normal and the site on
// the far side of the face (negative for the box's walls).
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

struct FVoronoiCellInfo
{
	TArray<FVector> Vertices;
	/** Per face: the number of corners, then that many indices into Vertices, counter-clockwise seen from outside. */
	TArray<int32> Faces;
	/** Per face: the neighbouring site, or a negative number for a wall of the box. */
	TArray<int32> Neighbors;
	/** Per face: the unit normal pointing out of the cell. */
	TArray<FVector> Normals;

	int32 NumFaces() const { return Neighbors.Num(); }
};

class VORONOI_API FVoronoiDiagram
{
public:
	/**
	 * The diagram of Sites in Bounds grown by ExtraBoundingSpace on every side. A site closer than
	 * sqrt(SquaredDistSkipPtThreshold) to an earlier one, or outside the grown box, gets no cell.
	 */
	FVoronoiDiagram(TArrayView<const FVector> Sites, const FBox& Bounds, double ExtraBoundingSpace, double SquaredDistSkipPtThreshold = UE_KINDA_SMALL_NUMBER);

	int32 Num() const { return Sites.Num(); }
	/** The box the cells fill: the given bounds grown by the extra space. */
	FBox GetBounds() const { return Bounds; }
	const TArray<FVector>& GetSites() const { return Sites; }
	/** True when the site took part (it was neither a near-duplicate nor outside). */
	bool IsSiteUsed(int32 Index) const { return Used.IsValidIndex(Index) && Used[Index]; }

	/** One entry per site, in site order; a site without a cell gets an empty entry. */
	void ComputeAllCells(TArray<FVoronoiCellInfo>& AllCells) const;

private:
	TArray<FVector> Sites;
	TArray<uint8> Used;
	FBox Bounds;
};
