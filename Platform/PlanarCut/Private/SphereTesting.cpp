// A sphere for the cut's tests and benchmarks, whose pieces must be the same from run to run.
#include "Testing/PlanarCutTesting.h"

#include <cmath>

// Builds a closed sphere around the origin as a one-bone collection: the north pole, rings of
// vertices going south, the south pole, then the triangles over them. Nothing is random, so equal
// arguments give the same vertex and triangle order. Rings must be at least 2, as the pole fans
// index rings 1 and Rings - 1.
FGeometryCollection UE::Testing::LatitudeLongitudeSphere(double Radius, int32 Rings, int32 Columns)
{
	TArray<FVector3f> Positions = {FVector3f(0, 0, Radius)};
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
	// The modulo closes the seam: with 8 columns, At(2, 8) is 1 + 8 + 0 = 9, the same vertex as
	// At(2, 0).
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
		// With the centre at the origin, A + B + C points outward, so a negative dot product marks
		// an inward-facing triangle.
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
