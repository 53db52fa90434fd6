// The geometry key and the fingerprint's head of a large mesh, read in steps with the engine loop
// running between them: the same strings as in one go, never kept for a mesh that changed during a
// pass, and no pass at all inside an undo step.
#include "LooksTestSupport.h"

#include "Engine/StaticMesh.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "Mesh/TeskuStepwiseDigests.h"
#include "Misc/CoreDelegates.h"
#include "ScopedTransaction.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuMaterialFingerprint.h"

namespace
{
	/** A grid of Side x Side quads in two sections, with UVs. */
	FLooksShape GridShape(int32 Side)
	{
		FLooksShape Grid;
		Grid.NumGroups = 2;
		for (int32 Y = 0; Y <= Side; ++Y)
		{
			for (int32 X = 0; X <= Side; ++X) { Grid.Positions.Add(FVector3f(float(X), float(Y) * 2.0f, float((X * Y) % 5))); }
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const int32 A = Y * (Side + 1) + X, B = A + 1, C = A + Side + 1, D = C + 1;
				Grid.Corners.Append({A, B, C, C, B, D});
				Grid.Groups.Append({(X + Y) % 2, (X + Y) % 2});
				for (const int32 Corner : {A, B, C, C, B, D}) { Grid.UVs.Add(FVector2f(float(Corner % 97) * 0.013f, float(Corner % 31) * -0.021f)); }
			}
		}
		return Grid;
	}

	/** The head of the fingerprint's text: without materials, the whole text. */
	FString HeadOf(const UStaticMesh* Mesh) { return TeskuTexture::MaterialFingerprintText(Mesh, {}); }

	class FStepwiseDigestTest : public FLooksTest
	{
	protected:
		void SetUp() override
		{
			FLooksTest::SetUp();
			// Every mesh of these tests is large enough to be read in steps.
			Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(1);
			PassHandle = FCoreDelegates::OnBeginFrame.AddLambda([this] {
				++Passes;
				if (OnPass) { TFunction<void()> Once = MoveTemp(OnPass); OnPass = nullptr; Once(); }
			});
		}
		void TearDown() override
		{
			FCoreDelegates::OnBeginFrame.Remove(PassHandle);
			Tesku::Private::StepwiseDigests::SetMinTrianglesForTesting(0);
			FLooksTest::TearDown();
		}

		int32 Passes = 0;
		/** Run once, in the next loop pass. */
		TFunction<void()> OnPass;
		FDelegateHandle PassHandle;
	};

	struct FShapeCase
	{
		const char* Name;
		FLooksShape Shape;
	};
}

TEST_F(FStepwiseDigestTest, StepsGiveTheStringsOfTheWholeReadInOneGo)
{
	FLooksShape WithoutUVs = GridShape(30);
	WithoutUVs.UVs.Reset();
	const FShapeCase Cases[] = {
		{"box", FLooksShape::Box(FVector3f(100, 50, 25))},
		{"stool", FLooksShape::Stool()},
		{"lamp in two sections", FLooksShape::Lamp()},
		{"grid with UVs", GridShape(60)},
		{"grid without UVs", WithoutUVs},
	};
	int32 Index = 0;
	for (const FShapeCase& Case : Cases)
	{
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/Steps/SM_Case%d"), Index++), Case.Shape);
		const FMeshDescription& Description = *Mesh->GetMeshDescription(0);
		const FTeskuGeometryKey InOneGo = FTeskuGeometryKey::Of(Description);
		const FString HeadInOneGo = FTeskuMeshContentHash::Of(Description);

		const int32 PassesBefore = Passes;
		const FTeskuGeometryKey Stepped = FTeskuGeometryKey::Compute(Mesh);
		EXPECT_GT(Passes, PassesBefore) << Case.Name << ": the key was read in steps";
		EXPECT_EQ(Utf8(Stepped.Hash), Utf8(InOneGo.Hash)) << Case.Name;
		EXPECT_EQ(Stepped.Proportions, InOneGo.Proportions) << Case.Name;
		EXPECT_EQ(Stepped.NumVertices, InOneGo.NumVertices) << Case.Name;
		EXPECT_EQ(Stepped.NumTriangles, InOneGo.NumTriangles) << Case.Name;
		EXPECT_EQ(Stepped.NumSections, InOneGo.NumSections) << Case.Name;
		const int32 PassesAfterKey = Passes;
		EXPECT_EQ(Utf8(HeadOf(Mesh)), Utf8(HeadInOneGo)) << Case.Name;
		EXPECT_GT(Passes, PassesAfterKey) << Case.Name << ": the head was read in steps";

		// Both are kept: asking again runs no pass.
		const int32 PassesKept = Passes;
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(InOneGo.Hash)) << Case.Name;
		EXPECT_EQ(Utf8(HeadOf(Mesh)), Utf8(HeadInOneGo)) << Case.Name;
		EXPECT_EQ(Passes, PassesKept) << Case.Name;
	}
}

TEST_F(FStepwiseDigestTest, AMeshChangedDuringAPassGetsTheDigestsOfItsNewState)
{
	const FLooksShape Stool = FLooksShape::Stool();
	const FString StoolHash = FTeskuGeometryKey::Of(Stool.ToDescription()).Hash;
	const FString StoolHead = FTeskuMeshContentHash::Of(Stool.ToDescription());
	for (const bool bKey : {true, false})
	{
		// The key's grid takes two gathering steps, so a pass surely comes between them.
		UStaticMesh* Mesh = NewMesh(bKey ? TEXT("/Game/Steps/SM_KeyChanged") : TEXT("/Game/Steps/SM_HeadChanged"), GridShape(bKey ? 320 : 40));
		const FString GridHash = FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash;
		// Built again from another shape, as a re-import during a pass would.
		OnPass = [Mesh, &Stool] {
			Mesh->CreateMeshDescription(0, Stool.ToDescription());
			Mesh->CommitMeshDescription(0);
		};
		if (bKey)
		{
			const FString Worked = FTeskuGeometryKey::Compute(Mesh).Hash;
			EXPECT_EQ(Utf8(Worked), Utf8(StoolHash));
			EXPECT_NE(Utf8(Worked), Utf8(GridHash));
		}
		else
		{
			EXPECT_EQ(Utf8(HeadOf(Mesh)), Utf8(StoolHead));
		}
		EXPECT_FALSE(OnPass) << "the change ran in a pass";
		// What is kept is the new state's: asking again, without a pass, gives it.
		const int32 PassesKept = Passes;
		EXPECT_EQ(Utf8(bKey ? FTeskuGeometryKey::Compute(Mesh).Hash : HeadOf(Mesh)), Utf8(bKey ? StoolHash : StoolHead)) << (bKey ? "key" : "head");
		EXPECT_EQ(Passes, PassesKept) << (bKey ? "key" : "head");
	}
}

TEST_F(FStepwiseDigestTest, InsideAnUndoStepNoPassRuns)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Steps/SM_InUndo"), GridShape(40));
	const FMeshDescription& Description = *Mesh->GetMeshDescription(0);
	const FScopedTransaction Transaction(FText::FromString(TEXT("digests")));
	const int32 PassesBefore = Passes;
	EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(FTeskuGeometryKey::Of(Description).Hash));
	EXPECT_EQ(Utf8(HeadOf(Mesh)), Utf8(FTeskuMeshContentHash::Of(Description)));
	EXPECT_EQ(Passes, PassesBefore);
	EXPECT_TRUE(FTeskuMeshDerivedCache::Get().Contains(*Mesh, FTeskuGeometryKey::CacheKind()));
}
