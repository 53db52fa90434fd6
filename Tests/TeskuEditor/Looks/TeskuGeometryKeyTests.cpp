// The geometry key: a digest that ignores scale but not numbering, and the shape checks made
// before two meshes of one digest are taken as the same.
#include "LooksTestSupport.h"

#include <cmath>
#include <limits>
#include "Engine/StaticMesh.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Misc/SecureHash.h"
#include "StaticMeshAttributes.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** The digest of int32 values, each as its four little-endian bytes, in lower-case hex. */
	FString GeometryDigestOf(const TArray<int32>& Stream)
	{
		TArray<uint8> Bytes;
		for (const int32 Value : Stream)
		{
			const uint32 Bits = (uint32)Value;
			for (int32 Shift = 0; Shift < 32; Shift += 8) { Bytes.Add((uint8)((Bits >> Shift) & 0xFF)); }
		}
		return FSHA1::HashBuffer(Bytes.GetData(), Bytes.Num()).ToString().ToLower();
	}

	/** Two triangles in two sections over four vertices; the second re-uses two vertices of the first. */
	FLooksShape DigestFixture(bool bWithUVs)
	{
		FLooksShape Shape;
		Shape.NumGroups = 2;
		Shape.Positions = {FVector3f(0, 0, 0), FVector3f(10, 0, 0), FVector3f(0, 10, 0), FVector3f(10, 10, 5)};
		Shape.Corners = {0, 1, 2, 2, 1, 3};
		Shape.Groups = {0, 1};
		if (bWithUVs)
		{
			// 0.0125 and -0.0125 make products of 12.5 and -12.5: halves round up, to 13 and -12.
			Shape.UVs = {FVector2f(0.0125f, -0.0125f), FVector2f(1.0f, 0.5f), FVector2f(0.25f, 0.75f), FVector2f(0.5f, 0.5f), FVector2f(0, 0),
				FVector2f(0.001f, 0.0005f)};
		}
		return Shape;
	}

	/** A 200 x 200 grid of quads in two sections, with UVs: more triangles than one block of the digest holds. */
	FLooksShape LargeGrid()
	{
		FLooksShape Grid;
		Grid.NumGroups = 2;
		constexpr int32 Side = 200;
		for (int32 Y = 0; Y <= Side; ++Y)
		{
			for (int32 X = 0; X <= Side; ++X) { Grid.Positions.Add(FVector3f(float(X), float(Y), float((X * Y) % 7))); }
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const int32 A = Y * (Side + 1) + X, B = A + 1, C = A + Side + 1, D = C + 1;
				Grid.Corners.Append({A, B, C, C, B, D});
				const int32 Group = (X / 13 + Y / 29) % 2;
				Grid.Groups.Append({Group, Group});
				for (const int32 Corner : {A, B, C, C, B, D})
				{
					Grid.UVs.Add(FVector2f(float(Corner % 997) * 0.0017f, float(Corner % 331) * -0.0031f));
				}
			}
		}
		return Grid;
	}

	/** The stream the key digests, written out here triangle by triangle in element order. */
	TArray<int32> StreamOf(const FMeshDescription& Description)
	{
		const TVertexInstanceAttributesConstRef<FVector2f> UVs = FStaticMeshConstAttributes(Description).GetVertexInstanceUVs();
		TArray<int32> Stream = {Description.Vertices().Num(), Description.Triangles().Num(), Description.PolygonGroups().Num()};
		for (const FTriangleID Triangle : Description.Triangles().GetElementIDs())
		{
			Stream.Add(Description.GetTrianglePolygonGroup(Triangle).GetValue());
			for (const FVertexInstanceID Instance : Description.GetTriangleVertexInstances(Triangle))
			{
				Stream.Add(Description.GetVertexInstanceVertex(Instance).GetValue());
				Stream.Add((int32)std::floor(UVs.Get(Instance, 0).X * 1000.0f + 0.5f));
				Stream.Add((int32)std::floor(UVs.Get(Instance, 0).Y * 1000.0f + 0.5f));
			}
		}
		return Stream;
	}

	FString ShapeReason(const UStaticMesh* A, const UStaticMesh* B)
	{
		FString Reason = TEXT("left over");
		const bool bSame = FTeskuGeometryKey::SameShape(A, B, &Reason);
		return (bSame ? TEXT("same: ") : TEXT("apart: ")) + Reason;
	}
}

using FGeometryKeyTest = FLooksTest;

TEST_F(FGeometryKeyTest, TheDigestIsTheStreamOfCountsSectionsVerticesAndRoundedUVs)
{
	const TArray<int32> WithUVs = {4, 2, 2, 0, 0, 13, -12, 1, 1000, 500, 2, 250, 750, 1, 2, 500, 500, 1, 0, 0, 3, 1, 1};
	const TArray<int32> WithoutUVs = {4, 2, 2, 0, 0, 1, 2, 1, 2, 1, 3};
	// Computed from the same two streams with another SHA-1 implementation, so the digest itself is pinned too.
	ASSERT_EQ(Utf8(GeometryDigestOf(WithUVs)), "762ba952c16d0d48fe8bfc7fa9c136159b127df7");
	ASSERT_EQ(Utf8(GeometryDigestOf(WithoutUVs)), "a4b3e9418d49cb76095190de51ccf5adebbf880d");

	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(NewMesh(TEXT("/Game/Key/SM_Pair"), DigestFixture(true)));
	EXPECT_EQ(Utf8(Key.Hash), Utf8(GeometryDigestOf(WithUVs)));
	EXPECT_EQ(Key.NumVertices, 4);
	EXPECT_EQ(Key.NumTriangles, 2);
	EXPECT_EQ(Key.NumSections, 2);
	EXPECT_TRUE(Key.Proportions.Equals(FVector(1.0, 1.0, 0.5), 1e-9)) << Utf8(Key.Proportions.ToString());

	const FTeskuGeometryKey Bare = FTeskuGeometryKey::Compute(NewMesh(TEXT("/Game/Key/SM_PairBare"), DigestFixture(false)));
	EXPECT_EQ(Utf8(Bare.Hash), Utf8(GeometryDigestOf(WithoutUVs)));
}

TEST_F(FGeometryKeyTest, ScaleLeavesTheKeyAloneButNumberingDoesNot)
{
	const FLooksShape Stool = FLooksShape::Stool();
	UStaticMesh* Original = NewMesh(TEXT("/Game/Key/SM_Stool"), Stool);
	UStaticMesh* Larger = NewMesh(TEXT("/Game/Key/SM_StoolLarger"), Stool.Scaled(1.1f));
	const FTeskuGeometryKey A = FTeskuGeometryKey::Compute(Original);
	const FTeskuGeometryKey B = FTeskuGeometryKey::Compute(Larger);
	ASSERT_TRUE(A.IsValid());
	EXPECT_EQ(A.Hash.Len(), 40);
	EXPECT_EQ(Utf8(A.Hash), Utf8(A.Hash.ToLower()));
	EXPECT_EQ(Utf8(A.Hash), Utf8(B.Hash));
	EXPECT_TRUE(FTeskuGeometryKey::SameProportions(A.Proportions, B.Proportions));
	EXPECT_EQ(ShapeReason(Original, Larger), "same: ");
	// A stool is no cube.
	EXPECT_FALSE(FTeskuGeometryKey::SameProportions(A.Proportions, FVector(1, 1, 1)));

	FLooksShape Renumbered = Stool;
	for (int32 Index = 0; Index < Renumbered.Positions.Num(); ++Index) { Renumbered.VertexIds.Add(Renumbered.Positions.Num() - 1 - Index); }
	const FTeskuGeometryKey C = FTeskuGeometryKey::Compute(NewMesh(TEXT("/Game/Key/SM_StoolRenumbered"), Renumbered));
	EXPECT_EQ(C.NumVertices, A.NumVertices);
	EXPECT_NE(Utf8(C.Hash), Utf8(A.Hash));
}

TEST_F(FGeometryKeyTest, NoMeshOrNoDescriptionGivesNoKey)
{
	EXPECT_FALSE(FTeskuGeometryKey::Compute(nullptr).IsValid());
	const FTeskuGeometryKey Empty = FTeskuGeometryKey::Compute(NewEmptyMesh(TEXT("/Game/Key/SM_Nothing")));
	EXPECT_FALSE(Empty.IsValid());
	EXPECT_EQ(Empty.NumVertices, 0);
	EXPECT_TRUE(Empty.Proportions.IsZero());
}

TEST_F(FGeometryKeyTest, ProportionsMatchWithinTwoHundredthsOnEveryAxis)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	struct FCase
	{
		FVector A;
		FVector B;
		bool bSame;
	};
	const FCase Cases[] = {
		{FVector(1, 0, 0), FVector(1, 0.02, 0), true},
		{FVector(1, 0.02, 0), FVector(1, 0, 0), true},
		{FVector(1, 0, 0), FVector(1, 0.0201, 0), false},
		{FVector(1, 0.5, 0.25), FVector(0.97, 0.5, 0.25), false},
		{FVector(1, 0.5, 0.25), FVector(1, 0.5, 0.26), true},
		{FVector(1, NaN, 0.25), FVector(1, 0.5, 0.25), false},
		{FVector(1, NaN, 0.25), FVector(1, NaN, 0.25), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuGeometryKey::SameProportions(Case.A, Case.B), Case.bSame) << Utf8(Case.A.ToString()) << " vs " << Utf8(Case.B.ToString());
	}
}

TEST_F(FGeometryKeyTest, SameShapeNamesTheFirstDifferenceItFinds)
{
	const FLooksShape Flat = [] {
		FLooksShape Quad;
		Quad.Positions = {FVector3f(0, 0, 0), FVector3f(100, 0, 0), FVector3f(100, 0, 50), FVector3f(0, 0, 50)};
		Quad.Corners = {0, 1, 2, 0, 2, 3};
		Quad.Groups = {0, 0};
		return Quad;
	}();
	FLooksShape Taller = Flat;
	for (FVector3f& Position : Taller.Positions) { Position.Z *= 1.2f; }
	FLooksShape Point = FLooksShape::Box(FVector3f(1, 1, 1));
	for (FVector3f& Position : Point.Positions) { Position = FVector3f(5, 5, 5); }
	FLooksShape Dented = FLooksShape::Box(FVector3f(100, 50, 25));
	// A corner moved inward by 2 % of the width leaves the box as it was.
	Dented.Positions[0].X += 2.0f;
	FLooksShape NotANumber = FLooksShape::Box(FVector3f(100, 50, 25));
	NotANumber.Positions[3].Y = std::numeric_limits<float>::quiet_NaN();

	UStaticMesh* Box = NewMesh(TEXT("/Game/Shape/SM_Box"), FLooksShape::Box(FVector3f(100, 50, 25)));
	struct FCase
	{
		const char* Name;
		const UStaticMesh* A;
		const UStaticMesh* B;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"no mesh", nullptr, Box, "apart: no mesh description to compare"},
		{"no description", Box, NewEmptyMesh(TEXT("/Game/Shape/SM_Empty")), "apart: no mesh description to compare"},
		{"stool and lamp", NewMesh(TEXT("/Game/Shape/SM_Stool"), FLooksShape::Stool()), NewMesh(TEXT("/Game/Shape/SM_Lamp"), FLooksShape::Lamp()),
			"apart: different topology, UVs or sections (120/48 vertices, 60/24 triangles, 1/2 sections)"},
		{"proportions", Box, NewMesh(TEXT("/Game/Shape/SM_Wider"), FLooksShape::Box(FVector3f(100, 53, 25))),
			"apart: different proportions (V(X=1.00, Y=0.50, Z=0.25) vs V(X=1.00, Y=0.53, Z=0.25))"},
		{"near-zero components left out", NewMesh(TEXT("/Game/Shape/SM_Flat"), Flat), NewMesh(TEXT("/Game/Shape/SM_Taller"), Taller),
			"apart: different proportions (V(X=1.00, Z=0.50) vs V(X=1.00, Z=0.60))"},
		{"a point", NewMesh(TEXT("/Game/Shape/SM_Point"), Point), NewMesh(TEXT("/Game/Shape/SM_Cube"), FLooksShape::Box(FVector3f(10, 10, 10))),
			"apart: different proportions (V(0) vs V(X=1.00, Y=1.00, Z=1.00))"},
		{"proportions within 0.02", Box, NewMesh(TEXT("/Game/Shape/SM_Wide"), FLooksShape::Box(FVector3f(100, 51, 25))), "same: "},
		{"a vertex moved", Box, NewMesh(TEXT("/Game/Shape/SM_Dented"), Dented), "apart: vertices differ by up to 2.0% of the size"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(ShapeReason(Case.A, Case.B), Case.Expected) << Case.Name; }

	// Positions that are not numbers are never the same shape, not even as themselves.
	UStaticMesh* Broken = NewMesh(TEXT("/Game/Shape/SM_Broken"), NotANumber);
	EXPECT_FALSE(FTeskuGeometryKey::SameShape(Broken, Broken, nullptr));
	EXPECT_FALSE(FTeskuGeometryKey::SameShape(Box, Broken, nullptr));
	EXPECT_TRUE(FTeskuGeometryKey::SameShape(Box, Box, nullptr));
}

TEST_F(FGeometryKeyTest, UpTo256VerticesEveryVertexIsComparedBeyondThatASpreadOfThem)
{
	struct FCase
	{
		int32 Count;
		int32 Moved;
		bool bSame;
	};
	// 256 vertices are all compared; of 512, the even ones are.
	const FCase Cases[] = {{256, 255, false}, {256, 1, false}, {512, 1, true}, {512, 2, false}};
	for (const FCase& Case : Cases)
	{
		const FLooksShape Strip = FLooksShape::Strip(Case.Count);
		FLooksShape Moved = Strip;
		// Half way between the strip's two rows: well past 1 %, inside the box.
		Moved.Positions[Case.Moved].Y = 5.0f;
		const FString Name = FString::Printf(TEXT("/Game/Strip/SM_%d_%d"), Case.Count, Case.Moved);
		UStaticMesh* A = NewMesh(*(Name + TEXT("_A")), Strip);
		UStaticMesh* B = NewMesh(*(Name + TEXT("_B")), Moved);
		EXPECT_EQ(FTeskuGeometryKey::SameShape(A, B, nullptr), Case.bSame) << Case.Count << " moving " << Case.Moved;
	}
}

TEST_F(FGeometryKeyTest, TheKeyIsKeptUntilTheMeshChanges)
{
	const FLooksShape Shape = FLooksShape::Box(FVector3f(100, 50, 25));
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Kept/SM_Box"), Shape);
	UStaticMesh* Twin = NewMesh(TEXT("/Game/Kept/SM_Twin"), Shape);
	const FTeskuGeometryKey First = FTeskuGeometryKey::Compute(Mesh);
	ASSERT_TRUE(First.IsValid());
	EXPECT_EQ(Utf8(ShapeReason(Mesh, Twin)), "same: ");

	// An edit in place that is not committed yet is not seen; committed, it is.
	FMeshDescription* Description = Mesh->GetMeshDescription(0);
	FStaticMeshAttributes(*Description).GetVertexPositions()[FVertexID(0)] += FVector3f(2, 0, 0);
	EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(First.Hash));
	EXPECT_EQ(Utf8(ShapeReason(Mesh, Twin)), "same: ") << "kept";
	Mesh->CommitMeshDescription(0);
	EXPECT_EQ(Utf8(ShapeReason(Mesh, Twin)), "apart: vertices differ by up to 2.0% of the size") << "after a commit";
	EXPECT_EQ(Utf8(ShapeReason(Mesh, Twin)), "apart: vertices differ by up to 2.0% of the size") << "kept again";

	// Built again from another shape, as a re-import does: another key, and the twin no longer matches.
	const FLooksShape Stool = FLooksShape::Stool();
	Mesh->CreateMeshDescription(0, Stool.ToDescription());
	Mesh->CommitMeshDescription(0);
	const FTeskuGeometryKey Rebuilt = FTeskuGeometryKey::Compute(Mesh);
	EXPECT_NE(Utf8(Rebuilt.Hash), Utf8(First.Hash));
	EXPECT_EQ(Rebuilt.NumTriangles, 60);
	EXPECT_EQ(Utf8(Rebuilt.Hash), Utf8(FTeskuGeometryKey::Compute(NewMesh(TEXT("/Game/Kept/SM_Stool"), Stool)).Hash));
	EXPECT_EQ(Utf8(ShapeReason(Twin, Mesh)).rfind("apart: different topology", 0), 0u);

	EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Twin).Hash), Utf8(First.Hash));
}

TEST_F(FGeometryKeyTest, ALargeMeshsDigestIsTheSameStreamWithOrWithoutFreedTriangles)
{
	// The large grid, then the same mesh with a freed triangle slot. Both digests are of the stream
	// the test writes out itself.
	const FLooksShape Grid = LargeGrid();
	ASSERT_GT(Grid.Groups.Num(), 64 * 1024);
	UStaticMesh* Dense = NewMesh(TEXT("/Game/Key/SM_Grid"), Grid);

	EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Dense).Hash), Utf8(GeometryDigestOf(StreamOf(*Dense->GetMeshDescription(0)))));

	UStaticMesh* Sparse = NewMesh(TEXT("/Game/Key/SM_GridSparse"), Grid);
	FMeshDescription& Description = *Sparse->GetMeshDescription(0);
	Description.DeleteTriangle(FTriangleID(70000));
	Sparse->CommitMeshDescription(0);
	const FMeshDescription& Kept = *Sparse->GetMeshDescription(0);
	ASSERT_NE(Kept.Triangles().Num(), Kept.Triangles().GetArraySize());
	const FString SparseHash = FTeskuGeometryKey::Compute(Sparse).Hash;
	EXPECT_EQ(Utf8(SparseHash), Utf8(GeometryDigestOf(StreamOf(Kept))));
	EXPECT_NE(Utf8(SparseHash), Utf8(FTeskuGeometryKey::Compute(Dense).Hash));
}

TEST_F(FGeometryKeyTest, GatheredInStepsOfAnySizeTheBytesAreTheWholeStreamAndNothingMore)
{
	// Each step takes room for what it writes: a step that took too little or too much shows in the
	// byte count, and one that wrote out of place in the digest.
	UStaticMesh* Dense = NewMesh(TEXT("/Game/Key/SM_StepsDense"), LargeGrid());
	UStaticMesh* Sparse = NewMesh(TEXT("/Game/Key/SM_StepsSparse"), LargeGrid());
	Sparse->GetMeshDescription(0)->DeleteTriangle(FTriangleID(500));
	Sparse->CommitMeshDescription(0);
	struct FCase
	{
		const TCHAR* Name;
		const UStaticMesh* Mesh;
		int32 TrianglesPerStep;
		int32 MaxSteps;
	};
	// A freed slot gathers everything in its first step, whatever the step size.
	const FCase Cases[] = {{TEXT("dense, one triangle a step"), Dense, 1, 1000}, {TEXT("dense, odd steps"), Dense, 4097, 100000},
		{TEXT("dense, one step"), Dense, std::numeric_limits<int32>::max(), 1}, {TEXT("sparse, small steps"), Sparse, 4096, 1}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		const FMeshDescription& Description = *Case.Mesh->GetMeshDescription(0);
		const TArray<int32> Stream = StreamOf(Description);
		FTeskuGeometryKey::FUndigested Gathered = FTeskuGeometryKey::StartGather(Description);
		int32 Steps = 0;
		bool bDone = false;
		// Up to MaxSteps steps of the case's size (a thousand single triangles show each step's room), the rest in one.
		while (!bDone && Steps < Case.MaxSteps)
		{
			bDone = FTeskuGeometryKey::GatherMore(Description, Gathered, Case.TrianglesPerStep);
			++Steps;
			EXPECT_EQ(Gathered.Bytes.Num(), 4 * (3 + 10 * Gathered.NumGathered));
		}
		if (!bDone) { EXPECT_TRUE(FTeskuGeometryKey::GatherMore(Description, Gathered, std::numeric_limits<int32>::max())); }
		EXPECT_EQ(Gathered.Bytes.Num(), Stream.Num() * 4);
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Digest(MoveTemp(Gathered)).Hash), Utf8(GeometryDigestOf(Stream)));
	}
}

TEST_F(FGeometryKeyTest, AKeyWorkedOutAtOnceDigestsTheWholeStreamInRunsOfTriangles)
{
	// Of digests a large mesh's bytes a run of triangles at a time (the last run short): the digest
	// is the one of the whole stream, as gathered, with or without a freed triangle slot.
	UStaticMesh* Dense = NewMesh(TEXT("/Game/Key/SM_RunsDense"), LargeGrid());
	UStaticMesh* Sparse = NewMesh(TEXT("/Game/Key/SM_RunsSparse"), LargeGrid());
	Sparse->GetMeshDescription(0)->DeleteTriangle(FTriangleID(70000));
	Sparse->CommitMeshDescription(0);
	for (const UStaticMesh* Mesh : {Dense, Sparse})
	{
		SCOPED_TRACE(Utf8(Mesh->GetName()));
		const FMeshDescription& Description = *Mesh->GetMeshDescription(0);
		const FTeskuGeometryKey Key = FTeskuGeometryKey::Of(Description);
		EXPECT_EQ(Utf8(Key.Hash), Utf8(GeometryDigestOf(StreamOf(Description))));
		const FTeskuGeometryKey Gathered = FTeskuGeometryKey::Digest(FTeskuGeometryKey::Gather(Description));
		EXPECT_EQ(Utf8(Key.Hash), Utf8(Gathered.Hash));
		EXPECT_EQ(Key.NumVertices, Gathered.NumVertices);
		EXPECT_EQ(Key.NumTriangles, Gathered.NumTriangles);
		EXPECT_EQ(Key.NumSections, Gathered.NumSections);
		EXPECT_EQ(Key.Proportions, Gathered.Proportions);
	}
}
