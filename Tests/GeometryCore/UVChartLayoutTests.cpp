// The chart engine under every UV unwrap of the stand-in: flat charts keep their lengths, curved
// disks are laid onto a circle without folds, what cannot be laid flat is refused, charts that
// would lie over themselves are split, and packing keeps shapes at one scale inside the square.
#include <gtest/gtest.h>

#include "Parameterization/UVChartLayout.h"

namespace
{
	using UE::Geometry::FIndex3i;
	using UE::Geometry::FUVLayoutChart;
	namespace UVLayout = UE::Geometry::UVLayout;

	/** A grid of Columns x Rows quads over (u, v) in [0, 1]^2, placed in 3D by the function. */
	FUVLayoutChart GridChart(int32 Columns, int32 Rows, TFunctionRef<FVector3d(double U, double V)> Place)
	{
		FUVLayoutChart Chart;
		for (int32 Row = 0; Row <= Rows; ++Row)
		{
			for (int32 Column = 0; Column <= Columns; ++Column) { Chart.Points.Add(Place(double(Column) / Columns, double(Row) / Rows)); }
		}
		auto At = [Columns](int32 Column, int32 Row) { return Row * (Columns + 1) + Column; };
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			for (int32 Column = 0; Column < Columns; ++Column)
			{
				Chart.Triangles.Add(FIndex3i(At(Column, Row), At(Column + 1, Row), At(Column + 1, Row + 1)));
				Chart.Triangles.Add(FIndex3i(At(Column, Row), At(Column + 1, Row + 1), At(Column, Row + 1)));
			}
		}
		return Chart;
	}

	FBox2d UVBox(const FUVLayoutChart& Chart)
	{
		FBox2d Box(ForceInit);
		for (const FVector2d& UV : Chart.UVs) { Box += UV; }
		return Box;
	}

	int32 ClockwiseTriangles(const FUVLayoutChart& Chart)
	{
		int32 Count = 0;
		for (const FIndex3i& T : Chart.Triangles) { Count += UVLayout::SignedArea(Chart.UVs[T.A], Chart.UVs[T.B], Chart.UVs[T.C]) < 0.0 ? 1 : 0; }
		return Count;
	}
}

TEST(FUVChartLayoutTest, ChartsLaidFlatOrRefused)
{
	struct FCase
	{
		const char* Name;
		FUVLayoutChart Chart;
		bool bLaid;
	};
	FUVLayoutChart Tetrahedron;
	Tetrahedron.Points = {FVector3d(0, 0, 0), FVector3d(10, 0, 0), FVector3d(0, 10, 0), FVector3d(0, 0, 10)};
	Tetrahedron.Triangles = {FIndex3i(0, 2, 1), FIndex3i(0, 1, 3), FIndex3i(1, 2, 3), FIndex3i(0, 3, 2)};
	FCase Cases[] = {
		{"a tilted flat sheet", GridChart(4, 3, [](double U, double V) { return FVector3d(40 * U, 30 * V, 10 * U); }), true},
		{"a half sphere, beyond any projection", GridChart(12, 6, [](double U, double V)
			{
				const double Phi = 2.0 * UE_DOUBLE_PI * U * 0.999;
				const double Theta = 0.5 * UE_DOUBLE_PI * (0.05 + 0.95 * V);
				return FVector3d(FMath::Sin(Theta) * FMath::Cos(Phi), FMath::Sin(Theta) * FMath::Sin(Phi), FMath::Cos(Theta)) * 50.0;
			}), true},
		{"a closed tetrahedron without a seam", Tetrahedron, false},
	};
	// A band all the way round a cylinder: no projection, and not a disk.
	FUVLayoutChart Band = GridChart(12, 2, [](double U, double V) { return FVector3d(FMath::Cos(2 * UE_DOUBLE_PI * U), FMath::Sin(2 * UE_DOUBLE_PI * U), V); });
	for (FIndex3i& T : Band.Triangles)
	{
		for (int32 C = 0; C < 3; ++C) { if (T[C] % 13 == 12) { T[C] -= 12; } }
	}
	for (FCase& Case : Cases)
	{
		EXPECT_EQ(UVLayout::FlattenChart(Case.Chart), Case.bLaid) << Case.Name;
		if (!Case.bLaid) { continue; }
		EXPECT_EQ(ClockwiseTriangles(Case.Chart), 0) << Case.Name;
		EXPECT_FALSE(UVLayout::ChartOverlapsItself(Case.Chart)) << Case.Name;
	}
	EXPECT_FALSE(UVLayout::FlattenChart(Band)) << "a band round a cylinder";

	// A flat chart keeps its lengths.
	FUVLayoutChart Sheet = GridChart(4, 3, [](double U, double V) { return FVector3d(40 * U, 30 * V, 10 * U); });
	ASSERT_TRUE(UVLayout::FlattenChart(Sheet));
	EXPECT_NEAR(FVector2d::Distance(Sheet.UVs[0], Sheet.UVs[4]), FVector3d::Distance(Sheet.Points[0], Sheet.Points[4]), 1e-9);
}

TEST(FUVChartLayoutTest, ARampThatWindsOverItselfIsSplitIntoPartsThatDoNot)
{
	// One and a half turns of a gently rising ramp: every face looks up, yet the projection overlaps.
	FUVLayoutChart Ramp = GridChart(36, 2, [](double U, double V)
	{
		const double Angle = 3.0 * UE_DOUBLE_PI * U;
		const double Radius = 20.0 + 10.0 * V;
		return FVector3d(Radius * FMath::Cos(Angle), Radius * FMath::Sin(Angle), 5.0 * U);
	});
	TArray<FUVLayoutChart> Charts = UVLayout::BuildProjectedCharts(Ramp.Points, Ramp.Triangles, 45.0);
	int32 Triangles = 0;
	TSet<int32> Sources;
	for (const FUVLayoutChart& Chart : Charts)
	{
		EXPECT_FALSE(UVLayout::ChartOverlapsItself(Chart));
		EXPECT_EQ(ClockwiseTriangles(Chart), 0);
		Triangles += Chart.Triangles.Num();
		for (const int32 Source : Chart.SourceTriangles) { Sources.Add(Source); }
	}
	EXPECT_GT(Charts.Num(), 1);
	EXPECT_EQ(Triangles, Ramp.Triangles.Num());
	EXPECT_EQ(Sources.Num(), Ramp.Triangles.Num()) << "every triangle in exactly one chart";
}

TEST(FUVChartLayoutTest, PackingKeepsShapesAtOneScaleInsideTheSquare)
{
	TArray<FUVLayoutChart> Charts;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		const double Size = 1.0 + Index % 5;
		FUVLayoutChart& Chart = Charts.AddDefaulted_GetRef();
		Chart.Points = {FVector3d(0, 0, 0), FVector3d(Size, 0, 0), FVector3d(0, Size * 0.5, 0)};
		Chart.Triangles = {FIndex3i(0, 1, 2)};
		Chart.UVs = {FVector2d(0, 0), FVector2d(Size, 0), FVector2d(0, Size * 0.5)};
	}
	ASSERT_TRUE(UVLayout::PackCharts(Charts, 512, 2, true));
	const double Scale = FVector2d::Distance(Charts[0].UVs[0], Charts[0].UVs[1]) / 1.0;
	for (int32 Index = 0; Index < Charts.Num(); ++Index)
	{
		const FUVLayoutChart& Chart = Charts[Index];
		const double Size = 1.0 + Index % 5;
		EXPECT_NEAR(FVector2d::Distance(Chart.UVs[0], Chart.UVs[1]), Size * Scale, 1e-9) << Index;
		EXPECT_NEAR(FVector2d::Distance(Chart.UVs[0], Chart.UVs[2]), Size * 0.5 * Scale, 1e-9) << Index;
		EXPECT_GT(UVLayout::SignedArea(Chart.UVs[0], Chart.UVs[1], Chart.UVs[2]), 0.0) << "turned, never mirrored";
		for (const FVector2d& UV : Chart.UVs) { EXPECT_TRUE(UV.X >= 0.0 && UV.X <= 1.0 && UV.Y >= 0.0 && UV.Y <= 1.0); }
	}
	// The charts' boxes are apart: no two share any area.
	for (int32 A = 0; A < Charts.Num(); ++A)
	{
		const FBox2d BoxA = UVBox(Charts[A]);
		for (int32 B = 0; B < A; ++B)
		{
			const FBox2d BoxB = UVBox(Charts[B]);
			EXPECT_FALSE(BoxA.Min.X < BoxB.Max.X && BoxB.Min.X < BoxA.Max.X && BoxA.Min.Y < BoxB.Max.Y && BoxB.Min.Y < BoxA.Max.Y) << A << " and " << B;
		}
	}

	// Far more charts than a full gutter leaves room for still fit, with a thinner gutter.
	TArray<FUVLayoutChart> Many;
	for (int32 Index = 0; Index < 100000; ++Index)
	{
		FUVLayoutChart& Chart = Many.AddDefaulted_GetRef();
		Chart.Triangles = {FIndex3i(0, 1, 2)};
		Chart.UVs = {FVector2d(0, 0), FVector2d(1, 0), FVector2d(0, 1)};
	}
	ASSERT_TRUE(UVLayout::PackCharts(Many, 1024, 4, false));
	EXPECT_GT(FVector2d::Distance(Many[0].UVs[0], Many[0].UVs[1]), 0.0);
	EXPECT_LE(Many.Last().UVs[2].Y, 1.0);

	TArray<FUVLayoutChart> Points = {FUVLayoutChart()};
	Points[0].UVs = {FVector2d(1, 1), FVector2d(1, 1), FVector2d(1, 1)};
	Points[0].Triangles = {FIndex3i(0, 1, 2)};
	EXPECT_FALSE(UVLayout::PackCharts(Points, 512, 2, true)) << "nothing with extent";
}
