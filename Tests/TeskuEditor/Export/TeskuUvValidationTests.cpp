// The UV layout check: coordinates in the unit square, overlap within one material, the share of
// faces that collapsed, and the same answer at every grid resolution.
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include "CoreMinimal.h"
#include "CoreGlobals.h"
#include "Export/TeskuUvValidation.h"
#include "TeskuJobDrain.h"
#include "TestUvGrid.h"

namespace
{
	// By default a face weighs 1 and belongs to material 0, so a case spells out area or group
	// only when it depends on them.
	FTeskuUvFace UvFace(int32 Face, double U0, double V0, double U1, double V1, double U2, double V2, double Area = 1.0, int32 Group = 0)
	{
		return FTeskuUvFace::Of(Face, U0, V0, U1, V1, U2, V2, Area, Group);
	}

	std::string UvText(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
}

// ValidateUvs returns the text of one problem, or an empty text for a layout that passes. The
// order of the faces therefore matters: an overlap between faces 1 and 2 is reported before the
// infinite corner of face 3 is met.
TEST(TeskuUvValidation, LayoutsAndTheirFirstProblem)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	struct FCase
	{
		const char* Name;
		TArray<FTeskuUvFace> Faces;
		int32 Resolution;
		const char* Expected;
	};
	// The numbers sit on both sides of the limits. A degenerate face of area 0.5 beside one of
	// 1000 is about 0.05% of the total and passes; one of area 2 is about 0.2% and fails. A small
	// overlap is 0.0011 x 0.0011 / 2, about 6.05e-7, and passes alone, while two make about
	// 1.21e-6 and fail. In the last case faces 2 and 3 bring the sum over the limit, so face 4
	// plays no part in the answer.
	const FCase Cases[] = {
		{"two halves of the square share only the diagonal", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0, 0, 1, 1, 0, 1)}, 64, ""},
		{"triangles that only touch", {UvFace(0, 0, 0, 0.5, 0, 0.5, 0.5), UvFace(1, 0.5, 0, 1, 0, 1, 0.5)}, 16, ""},
		{"two copies overlap", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0, 0, 1, 0, 1, 1)}, 16, "faces 0 and 1 overlap in one material's UV map"},
		{"two copies overlap at any resolution", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0, 0, 1, 0, 1, 1)}, 512, "faces 0 and 1 overlap in one material's UV map"},
		{"copies in two materials", {UvFace(0, 0, 0, 1, 0, 1, 1, 1.0, 0), UvFace(1, 0, 0, 1, 0, 1, 1, 1.0, 1)}, 16, ""},
		{"one clockwise triangle", {UvFace(0, 0, 0, 1, 1, 1, 0)}, 16, ""},
		{"a clockwise copy over its twin", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0, 0, 1, 1, 1, 0)}, 16, "faces 0 and 1 overlap in one material's UV map"},
		{"a tiny triangle inside a big one", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0.5, 0.5, 0.501, 0.5, 0.501, 0.501)}, 16, ""},
		{"a small degenerate share", {UvFace(7, 0, 0, 0.5, 0.5, 1, 1, 0.5), UvFace(8, 0, 0, 1, 0, 1, 1, 1000)}, 16, ""},
		{"a large degenerate share", {UvFace(7, 0, 0, 0.5, 0.5, 1, 1, 2), UvFace(8, 0, 0, 1, 0, 1, 1, 1000)}, 16, "face 7 has a degenerate UV triangle"},
		{"a lone degenerate face", {UvFace(6, 0, 0, 0.5, 0.5, 1, 1)}, 16, "face 6 has a degenerate UV triangle"},
		{"only degenerate faces of no area", {UvFace(6, 0, 0, 0.5, 0.5, 1, 1, 0.0)}, 16, "there are no textured UV triangles"},
		{"outside the square", {UvFace(4, 0, 0, 1.5, 0, 1, 1)}, 16, "face 4 has UV coordinates outside 0-1"},
		{"at the tolerance", {UvFace(4, -0.000001, 0, 1.000001, 0, 1, 1)}, 16, ""},
		{"not a number", {UvFace(5, 0, 0, NaN, 0, 1, 1)}, 16, "face 5 has non-finite UV coordinates"},
		{"an infinite corner stops before a later overlap", {UvFace(1, 0, 0, 1, 0, 1, 1), UvFace(2, 0, 0, 1, 0, 1, 1), UvFace(3, 0, 0, 1, 0, INFINITY, 1)}, 16,
			"faces 1 and 2 overlap in one material's UV map"},
		{"nothing", {}, 16, "there are no textured UV triangles"},
		{"a resolution below 1 counts as 1", {UvFace(0, 0, 0, 1, 0, 1, 1), UvFace(1, 0, 0, 1, 0, 1, 1)}, -3, "faces 0 and 1 overlap in one material's UV map"},
		// A small triangle inside a large one of its material shares about 6e-7 of the map: under the limit alone,
		// over it when another material's adds to it; the pair named is the one at which the sum passes it.
		{"one small overlap", {UvFace(0, 0, 0, 0.5, 0, 0, 0.5), UvFace(2, 0.1, 0.1, 0.1011, 0.1, 0.1, 0.1011)}, 16, ""},
		{"small overlaps in two materials add up in the order of the faces",
			{UvFace(0, 0, 0, 0.5, 0, 0, 0.5, 1.0, 0), UvFace(1, 0, 0, 0.5, 0, 0, 0.5, 1.0, 1), UvFace(2, 0.1, 0.1, 0.1011, 0.1, 0.1, 0.1011, 1.0, 0),
				UvFace(3, 0.1, 0.1, 0.1011, 0.1, 0.1, 0.1011, 1.0, 1)}, 16, "faces 1 and 3 overlap in one material's UV map"},
		{"the sum passes the limit in the material met first",
			{UvFace(0, 0, 0, 0.5, 0, 0, 0.5, 1.0, 0), UvFace(1, 0, 0, 0.5, 0, 0, 0.5, 1.0, 1), UvFace(2, 0.1, 0.1, 0.1011, 0.1, 0.1, 0.1011, 1.0, 1),
				UvFace(3, 0.1, 0.1, 0.1011, 0.1, 0.1, 0.1011, 1.0, 0), UvFace(4, 0.3, 0.1, 0.3011, 0.1, 0.3, 0.1011, 1.0, 1)}, 16,
			"faces 0 and 3 overlap in one material's UV map"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Case.Faces, Case.Resolution)), Case.Expected) << Case.Name;
	}
}

TEST(TeskuUvValidation, GridSizeOverlapAreaAndMirroredFaces)
{
	// The four values fit the square root of the face count, rounded down and held within 16 to
	// 512: 1000 gives 31, 12 and -5 are raised to 16, and 500000, whose root is about 707, is
	// lowered to 512.
	EXPECT_EQ(TeskuUv::GridSize(12), 16);
	EXPECT_EQ(TeskuUv::GridSize(500000), 512);
	EXPECT_EQ(TeskuUv::GridSize(-5), 16);
	EXPECT_EQ(TeskuUv::GridSize(1000), 31);

	// Half and Other are the two sides of the square's diagonal: they share an edge but no area.
	// Far has no point in common with Half, so its overlap must be exactly 0, without a tolerance.
	const FVector2D Half[3] = {FVector2D(0, 0), FVector2D(1, 0), FVector2D(1, 1)};
	const FVector2D Other[3] = {FVector2D(0, 0), FVector2D(1, 1), FVector2D(0, 1)};
	const FVector2D Shifted[3] = {FVector2D(0.5, 0), FVector2D(1.5, 0), FVector2D(1.5, 1)};
	const FVector2D Far[3] = {FVector2D(5, 5), FVector2D(6, 5), FVector2D(6, 6)};
	EXPECT_NEAR(TeskuUv::TriangleOverlapArea(Half, Half), 0.5, 1e-12);
	EXPECT_NEAR(TeskuUv::TriangleOverlapArea(Half, Other), 0.0, 1e-12);
	// Shifted half a unit right, the two share the triangle (0.5, 0), (1, 0), (1, 0.5): legs of 0.5.
	EXPECT_NEAR(TeskuUv::TriangleOverlapArea(Half, Shifted), 0.125, 1e-12);
	EXPECT_EQ(TeskuUv::TriangleOverlapArea(Half, Far), 0.0);

	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// The corners (0, 0), (1, 1), (1, 0) run clockwise, which is what counts as mirrored; the
	// second face runs the other way.
	EXPECT_EQ(TeskuUv::CountMirroredFaces({UvFace(0, 0, 0, 1, 1, 1, 0), UvFace(1, 0, 0, 1, 0, 1, 1)}), 1);
	// Comparisons with NaN are false, so a plain test for an area below zero would miss the first
	// face.
	EXPECT_EQ(TeskuUv::CountMirroredFaces({UvFace(0, 0, 0, NaN, 1, 1, 0), UvFace(1, 0, 0, 0.5, 0.5, 1, 1)}), 1) << "NaN counts, a collinear face does not";
}

TEST(TeskuUvValidation, TheAnswerIsTheSameAtEveryResolution)
{
	// The fixed seed repeats the same layouts on each run, so a failing layout number can be
	// looked up again.
	std::mt19937 Random(20261216);
	std::uniform_real_distribution<double> Unit(0.0, 1.0);
	std::uniform_real_distribution<double> Size(0.005, 0.4);
	int32 Passed = 0;
	for (int32 Layout = 0; Layout < 60; ++Layout)
	{
		TArray<FTeskuUvFace> Faces;
		// From 5 faces in the first layout to 182 in the last, so that sparse layouts can pass and
		// crowded ones overlap.
		const int32 Count = 5 + Layout * 3;
		for (int32 Face = 0; Face < Count; ++Face)
		{
			// Small triangles, some long and thin across the square, in two materials.
			const double U = Unit(Random);
			const double V = Unit(Random);
			// Every seventh triangle spans the full width. Seven is odd, so these long ones
			// alternate between the two materials.
			const double W = Face % 7 == 0 ? 1.0 : Size(Random);
			const double H = Size(Random) * 0.05;
			// Scaling the start by 1 - W and 1 - H keeps each corner inside the square: U 0.5 with
			// W 0.4 runs from 0.3 to 0.7. The third corner lies H above the other two, so no
			// triangle is degenerate, and overlap is the only problem a layout can have.
			Faces.Add(UvFace(Face, U * (1 - W), V * (1 - H), U * (1 - W) + W, V * (1 - H), U * (1 - W) + W * Unit(Random), V * (1 - H) + H, 1.0, Face % 2));
		}
		// The answer at resolution 1 is the reference. Whole texts are compared, so the finer
		// grids must name the same pair of faces and not just agree that there is an overlap.
		const FString AtOne = TeskuUv::ValidateUvs(Faces, 1);
		EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Faces, 16)), UvText(AtOne)) << "layout " << Layout;
		EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Faces, 512)), UvText(AtOne)) << "layout " << Layout;
		Passed += AtOne.IsEmpty() ? 1 : 0;
	}
	EXPECT_GT(Passed, 0) << "some layouts pass";
	EXPECT_LT(Passed, 60) << "and some overlap";
}

TEST(TeskuUvValidation, TheCheckOnAWorkerGivesTheSameAnswerAndStopsOnACancel)
{
	TArray<FTeskuUvFace> Overlapping = UE::Tests::UvGrid(40);
	Overlapping.Add(Overlapping[100]);
	Overlapping.Last().Face = Overlapping.Num() - 1;
	TArray<FTeskuUvFace> Outside = UE::Tests::UvGrid(40);
	// Moves one corner below the square, so the three layouts cover a pass, an overlap and a
	// coordinate out of range.
	Outside[500].V2 = -0.5;
	const TArray<FTeskuUvFace> Layouts[] = {UE::Tests::UvGrid(40), Overlapping, Outside};
	for (const TArray<FTeskuUvFace>& Faces : Layouts)
	{
		// Starts as true so that the expectation below also fails if the hook is never called.
		bool bOnGameThread = true;
		// The hook is shared by all checks and refers to a local variable, so it has to be cleared
		// before that variable goes out of scope.
		TeskuUv::SetBeforeCheckForTesting([&bOnGameThread] { bOnGameThread = IsInGameThread(); });
		// The list is handed over in a thread-safe shared pointer because the worker reads it and
		// both threads may touch its reference count.
		const TValueOrError<FString, FTeskuError> Checked = TeskuUv::ValidateUvsOnWorker(MakeShared<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>(Faces));
		TeskuUv::SetBeforeCheckForTesting(nullptr);
		EXPECT_FALSE(bOnGameThread);
		// A problem in the layout arrives as a value, namely its text. An error means that the
		// check itself did not finish.
		ASSERT_TRUE(Checked.HasValue());
		EXPECT_EQ(UvText(Checked.GetValue()), UvText(TeskuUv::ValidateUvs(Faces, TeskuUv::GridSize(Faces.Num()))));
	}

	// Cancelling from the hook hits the job once it is running but before the check starts,
	// without depending on timing. The layout has an overlap, yet the result must be the
	// cancellation and not the overlap's text.
	TeskuUv::SetBeforeCheckForTesting([] { CancelTeskuJobsOfKind(TeskuUv::CheckJobKind()); });
	const TValueOrError<FString, FTeskuError> Cancelled = TeskuUv::ValidateUvsOnWorker(MakeShared<const TArray<FTeskuUvFace>, ESPMode::ThreadSafe>(Overlapping));
	TeskuUv::SetBeforeCheckForTesting(nullptr);
	ASSERT_TRUE(Cancelled.HasError());
	EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled);
}

TEST(TeskuUvValidation, LargeLayoutsAndManyMaterialsKeepTheirFirstProblem)
{
	// 80 x 80 quads of two triangles: 12,800 faces that only touch.
	const TArray<FTeskuUvFace> Base = UE::Tests::UvGrid(80);
	ASSERT_EQ(UvText(TeskuUv::ValidateUvs(Base, TeskuUv::GridSize(Base.Num()))), "");

	struct FCase
	{
		const char* Name;
		// Both are indices into the list: the face that is copied, and the place where the copy is
		// inserted.
		int32 CopyOf;
		int32 At;
		const char* Expected;
	};
	// A copy of one face put among the others: the pair is named in the order the two are met.
	const FCase Cases[] = {
		{"a copy of an early face near the end", 10, 12700, "faces 10 and 12800 overlap in one material's UV map"},
		{"a copy of a late face early on", 12000, 5, "faces 12800 and 12000 overlap in one material's UV map"},
		{"a copy just past the first few thousand", 4095, 4097, "faces 4095 and 12800 overlap in one material's UV map"},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FTeskuUvFace> Faces = Base;
		// Taken by value, because the insertion below shifts the elements of the same array.
		FTeskuUvFace Copy = Faces[Case.CopyOf];
		// Read before the insertion, this gives the copy 12800, the first number not in use.
		// Inserted at 5, the copy of face 12000 is met before its original, so the message names
		// 12800 first.
		Copy.Face = Faces.Num();
		Faces.Insert(Copy, Case.At);
		EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Faces, TeskuUv::GridSize(Faces.Num()))), Case.Expected) << Case.Name;
	}

	// An overlap after a face outside the square is never reached.
	TArray<FTeskuUvFace> Outside = Base;
	Outside[6000].U1 = 1.5;
	Outside.Add(Base[7000]);
	EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Outside, 512)), "face 6000 has UV coordinates outside 0-1");

	// 400 materials, each a grid of its own over the same square, numbered far apart: no overlap
	// across them, the one within the last is found.
	TArray<FTeskuUvFace> Materials;
	// The first material is numbered -7 and the next 99993, so group numbers can be neither used
	// as array indices nor assumed to be positive. With 32 faces in each grid the list holds
	// 12,800.
	for (int32 Material = 0; Material < 400; ++Material) { Materials.Append(UE::Tests::UvGrid(4, Material * 100000 - 7)); }
	// Numbers the faces by their place in the whole list, so that a number in a message stands for
	// a single face.
	for (int32 Index = 0; Index < Materials.Num(); ++Index) { Materials[Index].Face = Index; }
	EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Materials, 512)), "");
	// Third from the end is face 12797, which belongs to the last material. Its copy keeps that
	// group and gets the next number, 12800.
	FTeskuUvFace Again = Materials[Materials.Num() - 3];
	Again.Face = Materials.Num();
	Materials.Add(Again);
	EXPECT_EQ(UvText(TeskuUv::ValidateUvs(Materials, 512)), "faces 12797 and 12800 overlap in one material's UV map");
}
