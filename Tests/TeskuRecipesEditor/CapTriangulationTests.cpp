// The triangles that close a cut: the tree over the outline's reflex corners must clip the same
// ears, in the same order, as the grid it replaces, and both as a scan of every reflex corner
// wherever rounding does not put a corner beyond the ear's box inside it.
#include <gtest/gtest.h>

#include "CoreMinimal.h"
#include "GeometryCollection/GeometryCollection.h"
#include "Math/RandomStream.h"
#include "PlanarCut.h"
#include "Testing/PlanarCutTesting.h"
#include "Voronoi/Voronoi.h"

#include <functional>

namespace
{
	using UE::Testing::ECapCornerSearch;

	const FVector Tilted = FVector(1.0, 2.0, 3.0).GetSafeNormal();

	/** Sets the search for the test's cuts and puts the tree back after. */
	struct FCornerSearchScope
	{
		explicit FCornerSearchScope(ECapCornerSearch Search) { UE::Testing::SetCapCornerSearch(Search); }
		~FCornerSearchScope() { UE::Testing::SetCapCornerSearch(ECapCornerSearch::Tree); }
	};

	/** Flat loops (counter-clockwise outlines, clockwise holes) laid into a tilted plane, so projecting them back rounds. */
	struct FCapCase
	{
		const char* Name;
		std::function<TArray<TArray<FVector2D>>()> Loops;
		/** Triangles a clean clipping makes (points less two, and two more per hole); -1 where rounding decides. */
		int32 ExpectedTriangles;
		/** The plane's normal; an axis keeps the points' own coordinates, rounding and all. */
		FVector Normal = Tilted;
		/** Whether the grid's cells hold every corner that tests inside an ear. */
		bool bGridMatchesFullScan = true;
	};

	void Reverse(TArray<FVector2D>& Points)
	{
		for (int32 Low = 0, High = Points.Num() - 1; Low < High; ++Low, --High) { Swap(Points[Low], Points[High]); }
	}

	void Lay(const TArray<TArray<FVector2D>>& Flat, const FVector& Normal, TArray<FVector>& Positions, TArray<TArray<int32>>& Loops)
	{
		FVector U, V;
		Normal.FindBestAxisVectors(U, V);
		V = Normal ^ U;
		const FVector Origin = Normal * 7.5;
		for (const TArray<FVector2D>& Loop : Flat)
		{
			TArray<int32>& Indices = Loops.AddDefaulted_GetRef();
			for (const FVector2D& Point : Loop) { Indices.Add(Positions.Add(Origin + U * Point.X + V * Point.Y)); }
		}
	}

	TArray<FVector2D> Circle(int32 Count, double Radius, FVector2D Centre = FVector2D::ZeroVector)
	{
		TArray<FVector2D> Points;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const double Angle = 2 * UE_DOUBLE_PI * Index / Count;
			Points.Add(Centre + FVector2D(std::cos(Angle), std::sin(Angle)) * Radius);
		}
		return Points;
	}

	/** A square's outline counter-clockwise with PerSide points on each side (straight runs), or clockwise. */
	TArray<FVector2D> Square(FVector2D Min, double Side, int32 PerSide, bool bClockwise)
	{
		TArray<FVector2D> Points;
		const FVector2D Corners[4] = {Min, Min + FVector2D(Side, 0), Min + FVector2D(Side, Side), Min + FVector2D(0, Side)};
		for (int32 Edge = 0; Edge < 4; ++Edge)
		{
			for (int32 Step = 0; Step < PerSide; ++Step) { Points.Add(FMath::Lerp(Corners[Edge], Corners[(Edge + 1) % 4], double(Step) / PerSide)); }
		}
		if (bClockwise) { Reverse(Points); }
		return Points;
	}

	const FCapCase CapCases[] = {
		{"convex", [] { return TArray<TArray<FVector2D>>{Circle(240, 3.0)}; }, 238},
		{"star of many reflex corners", []
			{
				TArray<FVector2D> Star = Circle(300, 1.0);
				for (int32 Index = 1; Index < Star.Num(); Index += 2) { Star[Index] *= 0.45; }
				return TArray<TArray<FVector2D>>{Star};
			}, 298},
		{"collinear runs", [] { return TArray<TArray<FVector2D>>{Square(FVector2D(-2, -2), 4.0, 150, false)}; }, -1},
		{"half disc, its chord a long straight run as a cut leaves it", []
			{
				TArray<FVector2D> Half;
				for (int32 Index = 0; Index <= 400; ++Index) { Half.Add(FVector2D(-5.0 + 10.0 * Index / 400, -0.3)); }
				for (int32 Index = 1; Index < 120; ++Index)
				{
					const double Angle = UE_DOUBLE_PI * Index / 120;
					Half.Add(FVector2D(5.0 * std::cos(Angle), 5.0 * std::sin(Angle) - 0.3));
				}
				return TArray<TArray<FVector2D>>{Half};
			}, -1},
		{"holes joined by bridges", []
			{
				TArray<TArray<FVector2D>> Loops = {Square(FVector2D(0, 0), 10.0, 12, false)};
				Loops.Add(Square(FVector2D(1, 1), 2.0, 5, true));
				Loops.Add(Square(FVector2D(6, 2), 2.5, 6, true));
				TArray<FVector2D> Round = Circle(40, 1.2, FVector2D(4, 7));
				Reverse(Round);
				Loops.Add(Round);
				return Loops;
			}, 48 + 20 + 24 + 40 - 2 + 2 * 3},
		{"near-degenerate sliver with repeated points", []
			{
				FRandomStream Stream(11);
				TArray<FVector2D> Sliver;
				for (int32 Index = 0; Index < 200; ++Index) { Sliver.Add(FVector2D(Index * 0.05, (Stream.GetFraction() - 0.5) * 1e-11)); }
				for (int32 Index = 199; Index >= 0; --Index) { Sliver.Add(FVector2D(Index * 0.05 + 0.025, 1e-6 + (Stream.GetFraction() - 0.5) * 1e-11)); }
				Sliver[50] = Sliver[49];
				return TArray<TArray<FVector2D>>{Sliver};
			}, -1},
		{"comb of collinear teeth", []
			{
				TArray<FVector2D> Comb;
				for (int32 Tooth = 0; Tooth < 40; ++Tooth)
				{
					for (int32 Step = 0; Step < 6; ++Step) { Comb.Add(FVector2D(Tooth * 1.0, Step * 0.5)); }
					Comb.Add(FVector2D(Tooth * 1.0 + 0.5, 2.5));
					for (int32 Step = 5; Step > 0; --Step) { Comb.Add(FVector2D(Tooth * 1.0 + 0.5, Step * 0.5)); }
				}
				Comb.Add(FVector2D(40.0, 0.0));
				Comb.Add(FVector2D(40.0, -1.0));
				Comb.Add(FVector2D(0.0, -1.0));
				Reverse(Comb);
				return TArray<TArray<FVector2D>>{Comb};
			}, -1},
		{"polygon of long straight sides at odd angles", []
			{
				TArray<FVector2D> Sides;
				const TArray<FVector2D> Corners = Circle(13, 50.0);
				for (int32 Side = 0; Side < Corners.Num(); ++Side)
				{
					for (int32 Step = 0; Step < 97; ++Step) { Sides.Add(FMath::Lerp(Corners[Side], Corners[(Side + 1) % Corners.Num()], double(Step) / 97)); }
				}
				return TArray<TArray<FVector2D>>{Sides};
			}, -1},
		{"a corner past the box of a flat ear on a straight run, inside it only by rounding", []
			{
				// The first ear (B between A and C) is blocked by P, which the plain test finds inside.
				const FVector2D A(-64.820554417719165, -8.7824466355051154), B(-65.196981543874301, -8.3977694630829625);
				const FVector2D C(-79.234014090860796, 5.9469087340645821), P(-79.468330977249735, 6.1863610770121307);
				return TArray<TArray<FVector2D>>{{B, C, P, P + FVector2D(0, 1), FVector2D(-100, 7.19), FVector2D(-100, -20), FVector2D(-60, -20), A}};
			}, 6, FVector::ZAxisVector, false},
	};

	TArray<FIntVector> Triangulate(const FCapCase& Case, ECapCornerSearch Search, int32* PointCount = nullptr)
	{
		TArray<FVector> Positions;
		TArray<TArray<int32>> Loops;
		Lay(Case.Loops(), Case.Normal, Positions, Loops);
		if (PointCount) { *PointCount = Positions.Num(); }
		const FCornerSearchScope Scope(Search);
		return UE::Testing::TriangulateCapLoops(Positions, Loops, Case.Normal);
	}

	FGeometryCollection CutSphere(ECapCornerSearch Search, int32 Pieces)
	{
		const FCornerSearchScope Scope(Search);
		FGeometryCollection Collection = UE::Testing::LatitudeLongitudeSphere(10.0, 60, 90);
		const FBox Box = Collection.BoundingBox;
		FRandomStream Stream(3);
		TArray<FVector> Sites;
		for (int32 Site = 0; Site < Pieces; ++Site)
		{
			Sites.Emplace(FMath::Lerp(Box.Min.X, Box.Max.X, (double)Stream.GetFraction()), FMath::Lerp(Box.Min.Y, Box.Max.Y, (double)Stream.GetFraction()),
				FMath::Lerp(Box.Min.Z, Box.Max.Z, (double)Stream.GetFraction()));
		}
		const FVoronoiDiagram Diagram(Sites, Box.ExpandBy(3.0), 0.1, 1e-4);
		FPlanarCells Cells(Sites, Diagram);
		const TArray<int32> Bones = {0};
		EXPECT_GE(CutMultipleWithPlanarCells(Cells, Collection, Bones, 0.0, 1.0, 0), 0);
		return Collection;
	}
}

TEST(FCapTriangulationTest, TheTreeClipsTheSameEarsAsTheGrid)
{
	for (const FCapCase& Case : CapCases)
	{
		SCOPED_TRACE(Case.Name);
		int32 Points = 0;
		const TArray<FIntVector> Reference = Triangulate(Case, ECapCornerSearch::Every, &Points);
		ASSERT_FALSE(Reference.IsEmpty());
		if (Case.ExpectedTriangles >= 0) { EXPECT_EQ(Reference.Num(), Case.ExpectedTriangles); }
		for (const FIntVector& Triangle : Reference)
		{
			for (const int32 Corner : {Triangle.X, Triangle.Y, Triangle.Z}) { ASSERT_TRUE(Corner >= 0 && Corner < Points); }
		}
		// The grid only tests corners in the cells the ear's box covers, and a corner that only
		// rounding puts inside a flat ear may lie beyond them: there the tree answers as the grid.
		const TArray<FIntVector> Grid = Triangulate(Case, ECapCornerSearch::Grid);
		const TArray<FIntVector> Found = Triangulate(Case, ECapCornerSearch::Tree);
		ASSERT_EQ(Found.Num(), Reference.Num());
		int32 FirstDifferent = INDEX_NONE;
		for (int32 Index = 0; Index < Found.Num() && FirstDifferent == INDEX_NONE; ++Index) { FirstDifferent = Found[Index] == Grid[Index] ? INDEX_NONE : Index; }
		EXPECT_EQ(FirstDifferent, INDEX_NONE);
		if (Case.bGridMatchesFullScan) { EXPECT_TRUE(Grid == Reference); }
		else { EXPECT_FALSE(Grid == Reference); }
	}
}

TEST(FCapTriangulationTest, AVoronoiCutOfASphereComesOutTheSameWhicheverSearchClosesIt)
{
	// Later cuts cross the earlier caps' long thin triangles: their outlines carry long straight
	// runs whose corners only rounding calls reflex or not. With this many cells some ears are
	// decided by a corner that tests inside only by rounding, which the tree must not prune.
	const FGeometryCollection Reference = CutSphere(ECapCornerSearch::Every, 24);
	ASSERT_GT(Reference.NumElements(FGeometryCollection::GeometryGroup), 1);
	int32 Internal = 0;
	for (const uint8 Face : Reference.Internal) { Internal += Face; }
	ASSERT_GT(Internal, 0);
	for (const ECapCornerSearch Search : {ECapCornerSearch::Tree, ECapCornerSearch::Grid})
	{
		SCOPED_TRACE(Search == ECapCornerSearch::Tree ? "tree" : "grid");
		const FGeometryCollection Cut = CutSphere(Search, 24);
		EXPECT_EQ(Cut.NumElements(FGeometryCollection::GeometryGroup), Reference.NumElements(FGeometryCollection::GeometryGroup));
		EXPECT_TRUE(Cut.Indices == Reference.Indices);
		EXPECT_TRUE(Cut.Vertex == Reference.Vertex);
		EXPECT_TRUE(Cut.Internal == Reference.Internal);
		EXPECT_TRUE(Cut.FaceStart == Reference.FaceStart);
	}
}
