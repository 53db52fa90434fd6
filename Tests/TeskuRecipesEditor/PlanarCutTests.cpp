// The fracture's stand-in layers: the seeded stream, the Voronoi cells and the planar cut.
#include <gtest/gtest.h>

#include "CoreMinimal.h"
#include "FractureTestMeshes.h"
#include "GeometryCollection/GeometryCollection.h"
#include "GeometryCollection/GeometryCollectionConvexUtility.h"
#include "Math/RandomStream.h"
#include "PlanarCut.h"
#include "Testing/ConvexUtilityTesting.h"
#include "Testing/PlanarCutTesting.h"
#include "Voronoi/Voronoi.h"

namespace
{
	using namespace UE::Testing::Fracture;

	/** The volume of a Voronoi cell from its faces (corners counter-clockwise seen from outside). */
	double CellVolume(const FVoronoiCellInfo& Cell)
	{
		// Collects six times the signed volume of the tetrahedra between the origin and each face
		// triangle. For a closed cell the parts outside it cancel, so the origin need not lie
		// inside. A cell without faces gives 0.
		double Sum = 0;
		int32 Cursor = 0;
		for (int32 Face = 0; Face < Cell.NumFaces(); ++Face)
		{
			const int32 Count = Cell.Faces[Cursor];
			const FVector& A = Cell.Vertices[Cell.Faces[Cursor + 1]];
			// Faces is a flat list: a corner count, then that many vertex indices. A quad stored
			// as 4, a, b, c, d is fanned into the triangles a-b-c and a-c-d, and the cursor then
			// moves on by 5 to the next count.
			for (int32 Corner = 2; Corner < Count; ++Corner)
			{
				Sum += A | (Cell.Vertices[Cell.Faces[Cursor + Corner]] ^ Cell.Vertices[Cell.Faces[Cursor + Corner + 1]]);
			}
			Cursor += Count + 1;
		}
		return Sum / 6.0;
	}


	// Lists the index of every transform, including bones without geometry. The cut takes this as
	// its selection.
	TArray<int32> Bones(const FGeometryCollection& Collection)
	{
		TArray<int32> Result;
		for (int32 Bone = 0; Bone < Collection.NumElements(FTransformCollection::TransformGroup); ++Bone) { Result.Add(Bone); }
		return Result;
	}

	// Cuts all bones with the plain settings: sample spacing 1 and random seed 0. The list is
	// built before the call, so it names only the bones that exist before the cut adds pieces.
	int32 Cut(FPlanarCells& Cells, FGeometryCollection& Collection)
	{
		const TArray<int32> All = Bones(Collection);
		return CutMultipleWithPlanarCells(Cells, Collection, All, 0.0, 1.0, 0);
	}
}

// Seeded results elsewhere, such as the random sites below, repeat only if the stream does, so
// states and fractions are compared exactly and without a tolerance.
TEST(FRandomStreamTest, DrawsFollowTheLinearCongruentialStepBitForBit)
{
	// State after each step from seed 7, and the fraction its top 23 bits give.
	struct FDraw
	{
		uint32 State;
		float Fraction;
	};
	// The first row worked through: 2281832670 shifted right by 9 bits is 4456704, and divided by
	// 2^23 (8388608) that is 0.531280517578125.
	const FDraw Expected[] = {
		{2281832670u, 0.531280517578125f},
		{2351958369u, 0.5476078987121582f},
		{3132381312u, 0.7293143272399902f},
		{1016182251u, 0.23659825325012207f},
		{778189074u, 0.18118619918823242f},
		{594705445u, 0.13846564292907715f},
	};
	FRandomStream Stream(7);
	for (const FDraw& Draw : Expected)
	{
		// The draw has to come before the state check, since the stream steps first and the row
		// holds the state after the step.
		EXPECT_EQ(Stream.GetFraction(), Draw.Fraction);
		// The seed is a signed 32-bit number, and states above 2147483647 read as negative; the
		// cast compares the bit pattern.
		EXPECT_EQ(uint32(Stream.GetCurrentSeed()), Draw.State);
	}
	// Going back to the start must repeat the first draw, and the initial seed must not have been
	// changed by drawing.
	Stream.Reset();
	EXPECT_EQ(Stream.GetFraction(), Expected[0].Fraction);
	EXPECT_EQ(Stream.GetInitialSeed(), 7);

	// Fractions stay below one even at the largest state, and a negative seed is its 32-bit pattern.
	FRandomStream Negative(-1);
	for (int32 Draw = 0; Draw < 1000; ++Draw)
	{
		const float Fraction = Negative.GetFraction();
		ASSERT_GE(Fraction, 0.0f);
		ASSERT_LT(Fraction, 1.0f);
	}
	EXPECT_EQ(FRandomStream(5).RandRange(3, 3), 3);
}

// Eight sites placed symmetrically give cells whose size, walls and neighbours can be worked out
// by hand.
TEST(FVoronoiDiagramTest, CellsFillTheGrownBoxAndNeighboursAgree)
{
	const TArray<FVector> Sites = {FVector(-20, -20, -20), FVector(20, -20, -20), FVector(-20, 20, -20), FVector(20, 20, -20),
		FVector(-20, -20, 20), FVector(20, -20, 20), FVector(-20, 20, 20), FVector(20, 20, 20)};
	const FVoronoiDiagram Diagram(Sites, FBox(FVector(-40), FVector(40)), 10.0);
	// The box of ±40 is grown by the margin of 10 on each side, which gives ±50.
	EXPECT_EQ(Diagram.GetBounds(), FBox(FVector(-50), FVector(50)));
	TArray<FVoronoiCellInfo> Cells;
	Diagram.ComputeAllCells(Cells);
	ASSERT_EQ(Cells.Num(), 8);
	for (int32 Cell = 0; Cell < Cells.Num(); ++Cell)
	{
		// Each site owns one octant of the 100 cm box: 50 cm cubes, three walls and three neighbours.
		EXPECT_NEAR(CellVolume(Cells[Cell]), 125000.0, 1e-6) << Cell;
		// A negative neighbour marks a face on the outer box, so it is counted as a wall and has
		// no opposite cell to check.
		int32 Walls = 0;
		for (int32 Face = 0; Face < Cells[Cell].NumFaces(); ++Face)
		{
			const int32 Neighbour = Cells[Cell].Neighbors[Face];
			if (Neighbour < 0) { ++Walls; continue; }
			EXPECT_TRUE(Cells[Neighbour].Neighbors.Contains(Cell)) << Cell << " " << Neighbour;
			// The normal points from this site towards the neighbour's.
			EXPECT_GT(Cells[Cell].Normals[Face] | (Sites[Neighbour] - Sites[Cell]), 0.0);
		}
		EXPECT_EQ(Walls, 3) << Cell;
	}
}

// Uses sites that cannot have a useful cell: one 0.001 beside an earlier site and one far outside
// the box. Of the close pair, the first is kept.
TEST(FVoronoiDiagramTest, NearDuplicateAndOutsideSitesGetNoCell)
{
	const TArray<FVector> Sites = {FVector(-10, 0, 0), FVector(10, 0, 0), FVector(10.001, 0, 0), FVector(500, 0, 0)};
	const FVoronoiDiagram Diagram(Sites, FBox(FVector(-50), FVector(50)), 0.0, 1e-4);
	EXPECT_TRUE(Diagram.IsSiteUsed(0));
	EXPECT_TRUE(Diagram.IsSiteUsed(1));
	EXPECT_FALSE(Diagram.IsSiteUsed(2));
	EXPECT_FALSE(Diagram.IsSiteUsed(3));
	TArray<FVoronoiCellInfo> Cells;
	Diagram.ComputeAllCells(Cells);
	// There is still one entry per site, so cell indices keep matching site indices; unused sites
	// simply have no faces.
	ASSERT_EQ(Cells.Num(), 4);
	// The two used cells must fill the whole box of 100 × 100 × 100 between them, so the skipped
	// sites leave no gap.
	EXPECT_NEAR(CellVolume(Cells[0]) + CellVolume(Cells[1]), 1000000.0, 1e-6);
	EXPECT_EQ(Cells[2].NumFaces(), 0);
	EXPECT_EQ(Cells[3].NumFaces(), 0);
}

// The simplest cut, on a cube of side 100 centred on the origin. It fixes the layout that later
// code reads: which bone keeps what, and how cut faces are told from original ones.
TEST(FPlanarCutTest, OnePlaneSplitsABoxIntoTwoClosedHalvesWithInternalFaces)
{
	FGeometryCollection Collection = MakeCollection(Block(1, 1, 1, FVector(100), FVector(-50)));
	// Tilted, so the cut crosses every side face away from the corners.
	FPlanarCells Cells(FPlane(FVector(0.2, 0.1, 1).GetSafeNormal(), 10.0));
	EXPECT_EQ(Cut(Cells, Collection), 0);
	// The bone that was cut stays as the parent at index 0 without geometry, and the two pieces
	// are added as its children 1 and 2. That makes three transforms but only two geometries.
	ASSERT_EQ(Collection.NumElements(FTransformCollection::TransformGroup), 3);
	ASSERT_EQ(Collection.NumElements(FGeometryCollection::GeometryGroup), 2);
	EXPECT_FALSE(Collection.IsGeometry(0));
	EXPECT_EQ(Collection.GetChildren(0), TArray<int32>({1, 2}));
	for (int32 Geometry = 0; Geometry < 2; ++Geometry)
	{
		EXPECT_TRUE(IsClosed(Collection, Geometry)) << Geometry;
		int32 InternalFaces = 0;
		for (int32 Face = Collection.FaceStart[Geometry]; Face < Collection.FaceStart[Geometry] + Collection.FaceCount[Geometry]; ++Face)
		{
			// Original faces keep material 0, and faces made by the cut are marked internal and
			// get material 1.
			if (!Collection.Internal[Face]) { EXPECT_EQ(Collection.MaterialID[Face], 0); continue; }
			++InternalFaces;
			EXPECT_EQ(Collection.MaterialID[Face], 1);
		}
		EXPECT_GT(InternalFaces, 0) << Geometry;
	}
	EXPECT_NEAR(TotalVolume(Collection), 1000000.0, 1.0);
	// The piece behind the plane is the one below it.
	EXPECT_LT(Centroid(Collection, 0).Z, Centroid(Collection, 1).Z);
}

// Runs seeded random cuts over shapes that are hard in different ways and checks properties that
// must hold for any sites: closed pieces, unchanged total volume and no piece reaching into
// another cell.
TEST(FPlanarCutTest, VoronoiCellsCutAnLShapeIntoClosedPiecesInsideTheirCells)
{
	struct FCase
	{
		const char* Name;
		FVoxelShape Shape;
		int32 Sites;
		int32 Seed;
	};
	const FCase Cases[] = {
		{"L, few cells", LShape(FVector(50)), 3, 11},
		{"L, many cells", LShape(FVector(50)), 40, 5},
		// A cut across the ring's middle leaves a hole in the cap.
		{"ring", Ring(FVector(30, 30, 40)), 6, 2},
		{"pane", Block(1, 1, 1, FVector(100, 4, 100), FVector(-50, -2, -50)), 14, 7},
	};
	for (const FCase& Case : Cases)
	{
		FGeometryCollection Collection = MakeCollection(Case.Shape);
		// Measured before the cut, as the reference for the sum over the pieces.
		const double Whole = TotalVolume(Collection);
		FRandomStream Stream(Case.Seed);
		// Taken as a copy before the cut, because the cut changes the collection.
		const FBox Box = Collection.BoundingBox;
		TArray<FVector> Sites;
		for (int32 Site = 0; Site < Case.Sites; ++Site)
		{
			Sites.Emplace(FMath::Lerp(Box.Min.X, Box.Max.X, (double)Stream.FRand()), FMath::Lerp(Box.Min.Y, Box.Max.Y, (double)Stream.FRand()),
				FMath::Lerp(Box.Min.Z, Box.Max.Z, (double)Stream.FRand()));
		}
		// The diagram's box is larger than the shape by at least 10 on each side, so the outer
		// walls of the cells do not run along the shape's surface.
		FPlanarCells Cells(Sites, FVoronoiDiagram(Sites, Box.ExpandBy(10), 0.1));
		ASSERT_GE(Cut(Cells, Collection), 0) << Case.Name;
		const int32 Pieces = Collection.NumElements(FGeometryCollection::GeometryGroup);
		EXPECT_GE(Pieces, 2) << Case.Name;
		// One more transform than pieces: the cut bone remains as their parent.
		EXPECT_EQ(Collection.NumElements(FTransformCollection::TransformGroup), Pieces + 1) << Case.Name;
		EXPECT_NEAR(TotalVolume(Collection), Whole, Whole * 1e-6) << Case.Name;
		TMap<int32, int32> PiecesPerCell;
		for (int32 Geometry = 0; Geometry < Pieces; ++Geometry)
		{
			EXPECT_TRUE(IsClosed(Collection, Geometry)) << Case.Name << " piece " << Geometry;
			EXPECT_GT(Volume(Collection, Geometry), 0.0) << Case.Name << " piece " << Geometry;
			// Every corner is at least as near to the piece's site as to any other.
			const int32 Site = NearestSite(Sites, Centroid(Collection, Geometry));
			// Looking the site up by the centroid works for a piece of any form. A Voronoi cell is
			// convex, so the centroid of what lies in it is inside it too, even when it falls
			// outside the piece.
			++PiecesPerCell.FindOrAdd(Site);
			for (int32 Vertex = Collection.VertexStart[Geometry]; Vertex < Collection.VertexStart[Geometry] + Collection.VertexCount[Geometry]; ++Vertex)
			{
				const FVector P(Collection.Vertex[Vertex]);
				const double Own = FVector::Dist(P, Sites[Site]);
				// Corners on a cut face are equally far from two sites, so the small slack keeps
				// rounding from failing them.
				for (const FVector& Other : Sites) { ASSERT_LE(Own, FVector::Dist(P, Other) + 1e-3) << Case.Name << " piece " << Geometry; }
			}
		}
		// A site may own several pieces or none, so only the number of different sites has a
		// limit, not the number of pieces.
		EXPECT_LE(PiecesPerCell.Num(), Case.Sites) << Case.Name;
	}
}

// The same cut is made twice, and only the island setting differs. The volume must not depend on
// it; the number of pieces must.
TEST(FPlanarCutTest, IslandsOfOneCellArePiecesOfTheirOwnOnlyWhenAsked)
{
	// One plane across both arms of an L (x + y >= 110): the part behind it is the two arms' tips,
	// 800 cm² of the section each, apart from each other.
	for (const bool bSplit : {true, false})
	{
		FGeometryCollection Collection = MakeCollection(LShape(FVector(50)));
		// The normal points towards the origin, so the side behind the plane is the one with the
		// larger x + y. The distance is negative because the plane lies against its normal: the
		// length of (55, 55, 0) puts it at x + y = 110.
		FPlanarCells Cells(FPlane(FVector(-1, -1, 0).GetSafeNormal(), -FVector(55, 55, 0).Size()));
		const TArray<int32> All = Bones(Collection);
		ASSERT_GE(CutMultipleWithPlanarCells(Cells, Collection, All, 0.0, 1.0, 0, TOptional<FTransform>(), true, true, nullptr, FVector::ZeroVector, bSplit), 0);
		// With splitting, the two tips and the rest make three pieces. Without it, both tips stay
		// together in one, which makes two.
		EXPECT_EQ(Collection.NumElements(FGeometryCollection::GeometryGroup), bSplit ? 3 : 2) << bSplit;
		// The L consists of three cubes of side 50, and 3 × 125000 is 375000.
		EXPECT_NEAR(TotalVolume(Collection), 375000.0, 1e-2) << bSplit;
		for (int32 Geometry = 0; Geometry < Collection.NumElements(FGeometryCollection::GeometryGroup); ++Geometry)
		{
			// A piece made of two separate tips must count as closed as well, since each tip has
			// its own complete surface.
			EXPECT_TRUE(IsClosed(Collection, Geometry)) << bSplit << " " << Geometry;
		}
	}
}

// Checks the recorded settings and the case in which no piece results. The caller must then get
// INDEX_NONE and an untouched collection.
TEST(FPlanarCutTest, SettingsAreRecordedAndAnEmptyCutMakesNothing)
{
	// The record is shared between tests, so it is cleared to make the call count below start at
	// zero.
	UE::Testing::ResetPlanarCutRequests();
	FGeometryCollection Collection = MakeCollection(Block(1, 1, 1, FVector(10), FVector::ZeroVector));
	const FGeometryCollection Before = Collection;
	// Cells far away from the piece and no outside output: nothing to make, the collection stays.
	FPlanarCells Far(FPlane(FVector(0, 0, 1), -1000.0));
	const TArray<int32> All = Bones(Collection);
	EXPECT_EQ(CutMultipleWithPlanarCells(Far, Collection, All, 0.0, 2.5, 9, TOptional<FTransform>(), false, true, nullptr, FVector::ZeroVector, true), INDEX_NONE);
	EXPECT_EQ(Collection.NumElements(FGeometryCollection::GeometryGroup), 1);
	EXPECT_EQ(Collection.Indices, Before.Indices);
	// The record is read before the second cut, which would otherwise be the last request.
	const UE::Testing::FPlanarCutRequest Request = UE::Testing::GetLastPlanarCutRequest();
	EXPECT_EQ(Request.Calls, 1);
	EXPECT_EQ(Request.CollisionSampleSpacing, 2.5);
	EXPECT_EQ(Request.RandomSeed, 9);
	EXPECT_FALSE(Request.bIncludeOutsideCellInOutput);
	EXPECT_TRUE(Request.bSplitIslands);

	// The same cells with the outside kept give the whole piece back as one.
	EXPECT_EQ(CutMultipleWithPlanarCells(Far, Collection, All, 0.0, 2.5, 9), 0);
	// The piece lies wholly in front of the plane, in the outside part. Nothing is behind it, so
	// keeping the outside yields one piece, not two.
	EXPECT_EQ(Collection.NumElements(FGeometryCollection::GeometryGroup), 1);
	EXPECT_NEAR(TotalVolume(Collection), 1000.0, 1e-6);
}

// Hulls are made for bones with geometry only, and a lookup by transform index finds them.
TEST(FGeometryCollectionConvexUtilityTest, OneHullPerPieceAndTheOverlapSettingsRecorded)
{
	UE::Testing::ResetConvexHullRequests();
	FGeometryCollection Collection = MakeCollection(LShape(FVector(50)));
	EXPECT_FALSE(FGeometryCollectionConvexUtility::HasConvexHullData(&Collection));
	// The plane at x = 50 runs through the inner corner of the L, so both parts are plain boxes
	// and their hulls have known counts.
	FPlanarCells Cells(FPlane(FVector(1, 0, 0), 50.0));
	ASSERT_GE(Cut(Cells, Collection), 0);
	FGeometryCollectionConvexUtility::CreateNonOverlappingConvexHullData(&Collection, 0.3, 0.0, 0.5, EConvexOverlapRemoval::All, 0.0);
	EXPECT_TRUE(FGeometryCollectionConvexUtility::HasConvexHullData(&Collection));
	ASSERT_EQ(Collection.TransformToConvexIndex.Num(), 3);
	// The parent bone has no geometry after the cut, so its entry says that there is no hull; the
	// two hulls belong to the pieces.
	EXPECT_EQ(Collection.TransformToConvexIndex[0], INDEX_NONE);
	EXPECT_EQ(Collection.NumElements(FGeometryCollection::ConvexGroup), 2);
	for (const FGeometryCollectionConvexHull& Hull : Collection.ConvexHull)
	{
		// Both halves are boxes: eight corners, twelve triangles.
		EXPECT_EQ(Hull.Points.Num(), 8);
		// Three indices for each of the twelve triangles make 36.
		EXPECT_EQ(Hull.Indices.Num(), 36);
	}
	const UE::Testing::FConvexHullRequest Request = UE::Testing::GetLastConvexHullRequest();
	EXPECT_EQ(Request.Calls, 1);
	EXPECT_EQ(Request.FractionAllowRemove, 0.3);
	EXPECT_EQ(Request.CanExceedFraction, 0.5);
	EXPECT_EQ(Request.OverlapRemovalMethod, EConvexOverlapRemoval::All);

	// A flat piece has no hull.
	FGeometryCollection Flat;
	const int32 Bone = Flat.AddElements(1, FTransformCollection::TransformGroup);
	// Four corners at z = 0 form a square of two triangles. Without any thickness they span no
	// volume.
	const TArray<FVector3f> Corners = {FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(0, 1, 0), FVector3f(1, 1, 0)};
	const TArray<FIntVector> Triangles = {FIntVector(0, 1, 2), FIntVector(1, 3, 2)};
	Flat.AppendGeometry(Bone, Corners, Triangles, {0, 0}, {0, 0});
	FGeometryCollectionConvexUtility::CreateNonOverlappingConvexHullData(&Flat);
	// The missing hull shows only in this query, so callers have to ask before they read hull
	// data.
	EXPECT_FALSE(FGeometryCollectionConvexUtility::HasConvexHullData(&Flat));
}
