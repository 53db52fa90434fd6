// Cuts a closed sphere of 200,000 triangles into 12, 64 and 200 Voronoi pieces, as the fracture
// of a static mesh does (sites from the seeded stream in the bounding box, cells in the padded
// box). Prints each cut's wall time, the pieces and triangles it made, its cost per output
// triangle beside the first cut's (the reference, measured in the same run; the goal is within
// 1.5x of it), the process's memory high-water mark and the longest game-thread stall.
//   FractureBenchmark [cells...]   (default 12 64 200; the first is the reference)
#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"
#include "Math/RandomStream.h"
#include "PlanarCut.h"
#include "Voronoi/Voronoi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	/** A latitude-longitude sphere: two fans of Columns and 2 x Columns x (Rings - 2) quads' halves. */
	FGeometryCollection Sphere(double Radius, int32 Rings, int32 Columns)
	{
		TArray<FVector3f> Positions;
		Positions.Add(FVector3f(0, 0, Radius));
		for (int32 Ring = 1; Ring < Rings; ++Ring)
		{
			const double Polar = UE_DOUBLE_PI * Ring / Rings;
			for (int32 Column = 0; Column < Columns; ++Column)
			{
				const double Azimuth = 2 * UE_DOUBLE_PI * Column / Columns;
				Positions.Add(FVector3f(FVector(std::sin(Polar) * std::cos(Azimuth), std::sin(Polar) * std::sin(Azimuth), std::cos(Polar)) * Radius));
			}
		}
		Positions.Add(FVector3f(0, 0, -Radius));
		const int32 South = Positions.Num() - 1;
		auto At = [Columns](int32 Ring, int32 Column) { return 1 + (Ring - 1) * Columns + (Column % Columns); };
		TArray<FIntVector> Triangles;
		for (int32 Column = 0; Column < Columns; ++Column)
		{
			Triangles.Add(FIntVector(0, At(1, Column), At(1, Column + 1)));
			Triangles.Add(FIntVector(South, At(Rings - 1, Column + 1), At(Rings - 1, Column)));
			for (int32 Ring = 1; Ring + 1 < Rings; ++Ring)
			{
				Triangles.Add(FIntVector(At(Ring, Column), At(Ring + 1, Column), At(Ring + 1, Column + 1)));
				Triangles.Add(FIntVector(At(Ring, Column), At(Ring + 1, Column + 1), At(Ring, Column + 1)));
			}
		}
		// The engine's winding: (C - A) x (B - A) points out.
		for (FIntVector& T : Triangles)
		{
			const FVector A(Positions[T.X]), B(Positions[T.Y]), C(Positions[T.Z]);
			if ((((C - A) ^ (B - A)) | (A + B + C)) < 0) { Swap(T.Y, T.Z); }
		}
		FGeometryCollection Collection;
		const int32 Bone = Collection.AddElements(1, FTransformCollection::TransformGroup);
		TArray<int32> Materials;
		TArray<uint8> Internal;
		Materials.Init(0, Triangles.Num());
		Internal.Init(0, Triangles.Num());
		Collection.AppendGeometry(Bone, Positions, Triangles, Materials, Internal, 1);
		Collection.UpdateBoundingBox();
		return Collection;
	}
}

int main(int ArgCount, char** Args)
{
	std::vector<int32> CellCounts;
	for (int Index = 1; Index < ArgCount; ++Index) { CellCounts.push_back(FMath::Max(2, std::atoi(Args[Index]))); }
	if (CellCounts.empty()) { CellCounts = {12, 64, 200}; }
	double Start = UE::Benchmarks::NowSeconds();
	const FGeometryCollection Source = Sphere(100.0, 251, 400);
	std::printf("%-34s %8.3f s  %10d triangles   peak memory %7.1f MiB\n", "sphere", UE::Benchmarks::NowSeconds() - Start,
		Source.NumElements(FGeometryCollection::FacesGroup), UE::Benchmarks::PeakMiB());

	// The editor cuts on the game thread: each cut is one step of the stall meter.
	UE::Benchmarks::FStallMeter Meter;
	double ReferencePerTriangle = 0.0;
	for (const int32 Pieces : CellCounts)
	{
		FGeometryCollection Collection = Source;
		Start = UE::Benchmarks::NowSeconds();
		const FBox Box = Collection.BoundingBox;
		FRandomStream Stream(7);
		TArray<FVector> Sites;
		for (int32 Site = 0; Site < Pieces; ++Site)
		{
			const double Z = FMath::Lerp(Box.Min.Z, Box.Max.Z, (double)Stream.GetFraction());
			const double Y = FMath::Lerp(Box.Min.Y, Box.Max.Y, (double)Stream.GetFraction());
			const double X = FMath::Lerp(Box.Min.X, Box.Max.X, (double)Stream.GetFraction());
			Sites.Emplace(X, Y, Z);
		}
		const FVoronoiDiagram Diagram(Sites, Box.ExpandBy(Box.GetSize().GetMax() * 0.1 + 1.0), 0.1, 1e-4);
		FPlanarCells Cells(Sites, Diagram);
		const TArray<int32> Bones = {0};
		const int32 First = Meter.Measure("a Voronoi cut", [&] { return CutMultipleWithPlanarCells(Cells, Collection, Bones, 0.0, 50.0, 7); });
		char Label[64];
		std::snprintf(Label, sizeof(Label), "cut into %d cells", Pieces);
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		const int32 Triangles = Collection.NumElements(FGeometryCollection::FacesGroup);
		const double PerTriangle = Seconds * 1e6 / FMath::Max(Triangles, 1);
		if (ReferencePerTriangle <= 0.0) { ReferencePerTriangle = PerTriangle; }
		std::printf("%-34s %8.3f s  %10d triangles   %4d pieces%s   %.2f us a triangle (%.2fx the first cut's, goal <= 1.5x)   peak memory %7.1f MiB\n",
			Label, Seconds, Triangles, Collection.NumElements(FGeometryCollection::GeometryGroup), First < 0 ? " (failed)" : "", PerTriangle,
			PerTriangle / ReferencePerTriangle, UE::Benchmarks::PeakMiB());
	}
	Meter.Print();
	return 0;
}
