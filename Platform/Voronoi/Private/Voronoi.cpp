/*
 * Builds Voronoi cells by handing the sites to voro++ and copying each computed cell into engine
 * arrays. The constructor grows the box and marks in Used which sites take part; ComputeAllCells
 * puts just those sites into a container and files each cell under its site's index. Sites and
 * Used stay parallel, so an index means the same site in both and in the result.
 */
#include "Voronoi/Voronoi.h"

#include "Modules/ModuleManager.h"

#include <cmath>
#include <vector>
#include <voro++/voro++.hh>

FVoronoiDiagram::FVoronoiDiagram(TArrayView<const FVector> InSites, const FBox& InBounds, double ExtraBoundingSpace, double SquaredDistSkipPtThreshold)
	: Bounds(InBounds.ExpandBy(FMath::Max(ExtraBoundingSpace, 0.0)))
{
	Sites.Reserve(InSites.Num());
	Used.Reserve(InSites.Num());
	for (const FVector& Site : InSites)
	{
		bool bUse = Bounds.IsValid && FMath::IsFinite(Site.X) && FMath::IsFinite(Site.Y) && FMath::IsFinite(Site.Z) && Bounds.IsInsideOrOn(Site);
		// Two sites at one place would share a degenerate cell: the later one is left out.
		for (int32 Earlier = 0; bUse && Earlier < Sites.Num(); ++Earlier)
		{
			// Only sites still in use are compared, so a site that was left out cannot exclude a
			// later one.
			if (Used[Earlier] && FVector::DistSquared(Sites[Earlier], Site) < SquaredDistSkipPtThreshold) { bUse = false; }
		}
		Sites.Add(Site);
		Used.Add(bUse ? 1 : 0);
	}
}

void FVoronoiDiagram::ComputeAllCells(TArray<FVoronoiCellInfo>& AllCells) const
{
	AllCells.Reset();
	// Entries are made before the early returns, so the result matches the sites in number even
	// for a flat or invalid box.
	AllCells.SetNum(Sites.Num());
	if (!Bounds.IsValid || Sites.IsEmpty()) { return; }
	const FVector Size = Bounds.GetSize();
	if (Size.X <= 0 || Size.Y <= 0 || Size.Z <= 0) { return; }

	// About five sites per block of voro++'s search grid, the blocks as near cubes as the box allows.
	const double BlockSide = FMath::Max(std::cbrt(Size.X * Size.Y * Size.Z * 5.0 / FMath::Max(Sites.Num(), 1)), 1e-9);
	// For 20 sites in a cube 100 wide the block side is about 63, which gives two blocks per axis;
	// 64 is the cap.
	auto Blocks = [BlockSide](double Length) { return (int)FMath::Clamp(std::ceil(Length / BlockSide), 1.0, 64.0); };
	voro::container Container(Bounds.Min.X, Bounds.Max.X, Bounds.Min.Y, Bounds.Max.Y, Bounds.Min.Z, Bounds.Max.Z, Blocks(Size.X), Blocks(Size.Y),
		Blocks(Size.Z), false, false, false, 8);
	for (int32 Index = 0; Index < Sites.Num(); ++Index)
	{
		if (Used[Index]) { Container.put(Index, Sites[Index].X, Sites[Index].Y, Sites[Index].Z); }
	}

	voro::c_loop_all Loop(Container);
	voro::voronoicell_neighbor Cell;
	std::vector<double> Corners;
	std::vector<int> FaceCorners;
	std::vector<int> Neighbours;
	std::vector<double> Normals;
	if (!Loop.start()) { return; }
	do
	{
		// Inside do-while, continue still runs Loop.inc(), so a site whose cell cannot be computed
		// is passed over and its entry stays empty.
		if (!Container.compute_cell(Cell, Loop)) { continue; }
		const int32 Id = Loop.pid();
		if (!AllCells.IsValidIndex(Id)) { continue; }
		double X, Y, Z;
		Loop.pos(X, Y, Z);
		Cell.vertices(X, Y, Z, Corners);
		Cell.face_vertices(FaceCorners);
		Cell.neighbors(Neighbours);
		Cell.normals(Normals);

		FVoronoiCellInfo& Info = AllCells[Id];
		for (size_t Corner = 0; Corner + 2 < Corners.size(); Corner += 3) { Info.Vertices.Emplace(Corners[Corner], Corners[Corner + 1], Corners[Corner + 2]); }
		// voro++ lists a face's corners clockwise seen from outside; they are kept the other way round.
		for (size_t Cursor = 0; Cursor < FaceCorners.size(); Cursor += size_t(FaceCorners[Cursor]) + 1)
		{
			const int Count = FaceCorners[Cursor];
			Info.Faces.Add(Count);
			// A face listed as 3, 0, 1, 2 is stored as 3, 2, 1, 0.
			for (int Corner = Count; Corner >= 1; --Corner) { Info.Faces.Add(FaceCorners[Cursor + size_t(Corner)]); }
		}
		for (const int Value : Neighbours) { Info.Neighbors.Add(Value); }
		for (size_t Normal = 0; Normal + 2 < Normals.size(); Normal += 3) { Info.Normals.Emplace(Normals[Normal], Normals[Normal + 1], Normals[Normal + 2]); }
	} while (Loop.inc());
}

IMPLEMENT_MODULE(FDefaultModuleImpl, Voronoi)
