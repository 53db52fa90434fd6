// Cutting the geometry of a collection by a set of convex cells (the Voronoi cells of sites,
// among others). Every cell is given by the planes that bound it; each plane separates two cells
// or a cell from the outside.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Misc/Optional.h"

struct FGeometryCollection;
class FProgressCancel;
class FVoronoiDiagram;

/** The material cut faces get when the collection does not say. */
struct PLANARCUT_API FInternalSurfaceMaterials
{
	int32 GlobalMaterialID = 0;
};

struct PLANARCUT_API FPlanarCells
{
	FPlanarCells() = default;
	/** One plane: the cell behind it (0) and the outside in front. */
	explicit FPlanarCells(const FPlane& Plane);
	/** The diagram's cells, one per site; each face shared by two cells becomes one plane. */
	FPlanarCells(TArrayView<const FVector> Sites, const FVoronoiDiagram& Voronoi);

	/** A plane whose normal points from the cell behind it to the cell in front (-1: outside), with its corners. */
	void AddPlane(const FPlane& Plane, int32 CellIdxBehind, int32 CellIdxInFront, const TArray<int32>& PlaneBoundary = TArray<int32>());
	bool IsInfinitePlane() const { return NumCells == 1 && Planes.Num() == 1 && PlaneBoundaries[0].IsEmpty(); }

	int32 NumCells = 0;
	bool AssumeConvexCells = true;
	TArray<FPlane> Planes;
	/** Per plane: the cell behind it and the cell in front of it. */
	TArray<TPair<int32, int32>> PlaneCells;
	/** Per plane: its corners as indices into PlaneBoundaryVertices (empty for an unbounded plane). */
	TArray<TArray<int32>> PlaneBoundaries;
	TArray<FVector> PlaneBoundaryVertices;
	FInternalSurfaceMaterials InternalSurfaceMaterials;
};

/**
 * Cuts the geometry of every listed bone by the cells. Each cell's part of a piece becomes a new
 * bone (a child of the cut one) with its own geometry; the cut faces close every part and are
 * internal, with the geometry's internal material when bSetDefaultInternalMaterialsFromCollection
 * (else the cells' global one). With bSplitIslands every connected part is a piece of its own.
 * Grout shrinks every cell by half of it on each face. Geometry outside every cell becomes one
 * more piece when bIncludeOutsideCellInOutput. The cut bones lose their geometry and keep their
 * pieces. Answers the index of the first new geometry, or -1 when nothing was made.
 */
PLANARCUT_API int32 CutMultipleWithPlanarCells(FPlanarCells& Cells, FGeometryCollection& Source, const TArrayView<const int32>& TransformIndices,
	double Grout, double CollisionSampleSpacing, int32 RandomSeed, const TOptional<FTransform>& TransformCells = TOptional<FTransform>(),
	bool bIncludeOutsideCellInOutput = true, bool bSetDefaultInternalMaterialsFromCollection = true, FProgressCancel* Progress = nullptr,
	FVector CellsOrigin = FVector::ZeroVector, bool bSplitIslands = true);
