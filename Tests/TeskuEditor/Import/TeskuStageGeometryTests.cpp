// The geometric steps of a stage import: parts and their names, best-fit placement, kept and merged
// parts, entity meshes, transform bakes, and what a package's NaN does.
#include "Import/TeskuStageGeometry.h"
#include "StageImportTestSupport.h"

#include "Engine/StaticMesh.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "MeshDescription.h"
#include "Misc/CoreDelegates.h"
#include "StaticMeshOperations.h"
#include "StaticMeshAttributes.h"
#include "Testing/LogCapture.h"
#include "Testing/UsdWrapperTesting.h"
#include "UObject/Package.h"
#include "UsdAssetUserData.h"
#include "pxr/usd/usd/modelAPI.h"

using FStageGeometryTest = FStageImportTest;

namespace
{
	// Wraps prim text in a usda header. The default header is Z-up with 0.01 metres per unit, so a
	// stage length of 1 is 1 cm in the engine and the numbers in a body carry over unchanged,
	// apart from the sign of Y. The body must define a prim called World, because the header names
	// it as the default prim.
	std::string GeometryStage(const std::string& Body, const std::string& Units = "upAxis = \"Z\"\n    metersPerUnit = 0.01")
	{
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    " + Units + "\n)\n" + Body;
	}

	/** Body (0 to 50 cm high, 20 cm wide), Lid (50 to 55 cm, 25 cm wide) and Knob (55 to 60 cm, x 2.5 to 7.5), in centimetres. */
	std::string Canister()
	{
		// Body and Lid bind Wood and Knob binds Brass, so three meshes share two materials, which
		// the merge test counts on. The boxes are symmetric about Y zero, so the turned Y axis of
		// engine space leaves their expected bounds unchanged.
		return GeometryStage(R"(def Xform "World"
{
    def Scope "Looks"
    {
        def Material "Wood" {}
        def Material "Brass" {}
    }
    def Xform "Body"
    {
)" + StageImportBoxMesh("Mesh", -10, -10, 0, 10, 10, 50, "    rel material:binding = </World/Looks/Wood>\n") + R"(    }
    def Xform "Lid"
    {
)" + StageImportTranslate(0, 0, 50) + StageImportBoxMesh("Mesh", -12.5, -12.5, 0, 12.5, 12.5, 5, "    rel material:binding = </World/Looks/Wood>\n") + R"(    }
    def Xform "Knob"
    {
)" + StageImportTranslate(5, 0, 55) + StageImportBoxMesh("Mesh", -2.5, -2.5, 0, 2.5, 2.5, 5, "    rel material:binding = </World/Looks/Brass>\n") + R"(    }
}
)");
	}

	// Carries the mesh's own bounds into package space through a record's transform. TransformBy
	// fits a new axis-aligned box around the result, which is exact for the pure translations that
	// kept parts carry.
	FBox Placed(UStaticMesh* Mesh, const FTransform& Transform)
	{
		return FTeskuStageGeometry::DescriptionBounds(Mesh).TransformBy(Transform);
	}

	// The tolerance of 1e-3 cm absorbs float rounding in the stored vertices. On failure the
	// message shows both boxes, since a bare false would not tell which corner moved.
	void GeometryExpectBox(const FBox& Actual, const FBox& Expected)
	{
		EXPECT_TRUE(Actual.Equals(Expected, 1e-3)) << Actual.ToString().ToUtf8() << " vs " << Expected.ToString().ToUtf8();
	}
}

TEST_F(FStageGeometryTest, KeptPartsAreTranslationsThatPutEachPartAtItsHeight)
{
	const FString Path = WritePackage(Canister());
	const UE::FUsdStage Stage = Open(Path);
	ASSERT_TRUE(Stage);
	// With false as the last argument the importer gives one mesh per Mesh prim, three here. The
	// entity test passes true and gets one mesh per entity instead.
	const TArray<UStaticMesh*> Meshes = RunEngineImporter(Stage, Path, false);
	ASSERT_EQ(Meshes.Num(), 3);
	TArray<FString> Warnings;
	// GetDefaultPrim hands out a raw pxr object, whose memory has to be taken and released with
	// USD's allocator. The scope therefore opens before the first such call and lasts to the end
	// of the test.
	FScopedUsdAllocs Allocs;
	const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), Meshes, Warnings);
	// The capture must exist before KeepParts runs, or the summary line checked below would
	// already have gone by.
	FLogCapture Log;
	const TArray<FTeskuStagedMesh> Kept = FTeskuStageGeometry::KeepParts(Records, TEXT("package.usda"));
	EXPECT_TRUE(Log.Contains(TEXT("Stage import: package.usda -> 3 parts kept")));
	EXPECT_TRUE(Warnings.IsEmpty()) << Warnings.Num();
	ASSERT_EQ(Kept.Num(), 3);
	const TCHAR* Names[] = {TEXT("Body"), TEXT("Lid"), TEXT("Knob")};
	const FBox Expected[] = {
		FBox(FVector(-10, -10, 0), FVector(10, 10, 50)),
		FBox(FVector(-12.5, -12.5, 50), FVector(12.5, 12.5, 55)),
		FBox(FVector(2.5, -2.5, 55), FVector(7.5, 2.5, 60)),
	};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		SCOPED_TRACE(FString(Names[Index]).ToUtf8());
		EXPECT_EQ(Kept[Index].Name, FString(Names[Index]));
		EXPECT_TRUE(Kept[Index].bKeptPart);
		// Rotation and scale must both be neutral, which leaves translation as the one thing the
		// transform may hold. The box check after it then proves that mesh and transform together
		// land in the right spot: for Lid, z 0 to 5 moved up by 50 gives 50 to 55.
		EXPECT_TRUE(Kept[Index].Transform.GetRotation().IsIdentity(1e-9));
		EXPECT_TRUE(Kept[Index].Transform.GetScale3D().Equals(FVector::OneVector, 1e-9));
		GeometryExpectBox(Placed(Kept[Index].Mesh, Kept[Index].Transform), Expected[Index]);
	}
	// The path still points at the Mesh prim itself, although the part took its name from the
	// parent Xform because "Mesh" says nothing about it.
	EXPECT_EQ(Kept[1].PrimPath, FString(TEXT("/World/Lid/Mesh")));
}

TEST_F(FStageGeometryTest, MergedPartsMakeOneMeshWithOneSlotPerMaterial)
{
	const FString Path = WritePackage(Canister());
	const UE::FUsdStage Stage = Open(Path);
	const TArray<UStaticMesh*> Meshes = RunEngineImporter(Stage, Path, false);
	ASSERT_EQ(Meshes.Num(), 3);
	TArray<FString> Warnings;
	FScopedUsdAllocs Allocs;
	const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), Meshes, Warnings);
	// Merging writes into an existing mesh instead of making a new one, so the first mesh no
	// longer holds just Body after this call.
	UStaticMesh* Merged = FTeskuStageGeometry::MergeParts(Records);
	ASSERT_EQ(Merged, Meshes[0]) << "the first part with triangles takes the others in";
	// The union takes its width from Lid (12.5 either side) and its height from the ground under
	// Body to the top of Knob at 60. Knob reaches x 7.5 and so adds nothing sideways.
	GeometryExpectBox(FTeskuStageGeometry::DescriptionBounds(Merged), FBox(FVector(-12.5, -12.5, 0), FVector(12.5, 12.5, 60)));
	// Three boxes of 12 triangles each.
	EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Merged), 36);
	// Slots are matched by material path: Lid's Wood joins the slot Body brought, and Brass adds
	// the second one. The order follows the parts.
	ASSERT_EQ(Merged->GetStaticMaterials().Num(), 2);
	EXPECT_EQ(Merged->GetStaticMaterials()[0].ImportedMaterialSlotName, FName(TEXT("/World/Looks/Wood")));
	EXPECT_EQ(Merged->GetStaticMaterials()[1].ImportedMaterialSlotName, FName(TEXT("/World/Looks/Brass")));
	// Sections belong to the render data, so the merged description has to be built before they
	// can be counted.
	Merged->Build(true);
	EXPECT_EQ(Merged->GetNumSections(0), 2);
	EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Meshes[2]), 12) << "the other parts stay as they were";

	// The loop variable is a copy of the record, but its Mesh pointer is the same, so emptying the
	// description here also empties the meshes that Records refers to.
	for (FTeskuStagedMesh Record : Records)
	{
		Record.Mesh->GetMeshDescription(0)->Empty();
	}
	EXPECT_EQ(FTeskuStageGeometry::MergeParts(Records), nullptr) << "no part with a triangle";
}

TEST_F(FStageGeometryTest, PartNamesComeFromPrimsParentsAndStayUnique)
{
	// The first three meshes collide on "Leg" once case is ignored. The generic names Mesh and
	// GEOMETRY should give way to the parent's name, and the _VIS and _vis endings should be
	// dropped.
	const FString Path = WritePackage(GeometryStage(R"(def Xform "World"
{
    def Xform "A"
    {
)" + StageImportBoxMesh("Leg", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "B"
    {
)" + StageImportBoxMesh("Leg", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "C"
    {
)" + StageImportBoxMesh("leg", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "Chair"
    {
)" + StageImportBoxMesh("Mesh", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "Table"
    {
)" + StageImportBoxMesh("GEOMETRY", 0, 0, 0, 1, 1, 1) + StageImportBoxMesh("Door_VIS", 0, 0, 0, 1, 1, 1) + StageImportBoxMesh("Hinge_vis", 0, 0, 0, 1, 1, 1) + R"(    }
}
)"));
	const UE::FUsdStage Stage = Open(Path);
	const TArray<UStaticMesh*> Meshes = RunEngineImporter(Stage, Path, false);
	ASSERT_EQ(Meshes.Num(), 7);
	TArray<FString> Warnings;
	FScopedUsdAllocs Allocs;
	TArray<FString> Names;
	for (const FTeskuStagedMesh& Record : FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), Meshes, Warnings))
	{
		Names.Add(Record.Name);
	}
	// Names come back in the order of the meshes. The first Leg stays bare and later ones count
	// from 2, so the third mesh ends in _3.
	EXPECT_EQ(Names, TArray<FString>({TEXT("Leg"), TEXT("Leg_2"), TEXT("leg_3"), TEXT("Chair"), TEXT("Table"), TEXT("Door"), TEXT("Hinge")}));

	// Leaving out the second Leg shows that numbers are given over the meshes passed in and not
	// over the whole stage: the mesh that was third before now ends in _2.
	const TArray<UStaticMesh*> TwoOnly = {Meshes[0], Meshes[2]};
	Names.Reset();
	for (const FTeskuStagedMesh& Record : FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), TwoOnly, Warnings))
	{
		Names.Add(Record.Name);
	}
	EXPECT_EQ(Names, TArray<FString>({TEXT("Leg"), TEXT("leg_2")})) << "names compare ignoring case";
	// World sits directly under the pseudo-root. Its own name is not a generic one, so it is used
	// as it stands, without a number.
	EXPECT_EQ(FTeskuStageGeometry::PartName(Stage->GetPseudoRoot().GetChild(pxr::TfToken("World"))), FString(TEXT("World")));
}

TEST_F(FStageGeometryTest, ARecordTakesTheBestFittingPlacementAndWarnsWhenNoneFits)
{
	// Shelf moves the board by 100 along X, so its own space and package space are 100 cm apart.
	// That gap lets the test tell the two candidate placements from each other.
	const FString Path = WritePackage(GeometryStage(R"(def Xform "World"
{
    def Xform "Shelf"
    {
)" + StageImportTranslate(100, 0, 0) + StageImportBoxMesh("Board", 0, 0, 0, 10, 10, 10) + R"(    }
}
)"));
	const UE::FUsdStage Stage = Open(Path);
	FScopedUsdAllocs Allocs;
	struct FCase
	{
		const TCHAR* Name;
		FBox MeshBox;
		FTransform Expected;
		bool bWarns;
	};
	// Engine space turns the stage's Y round: the board spans y 0 to -10.
	const FCase Cases[] = {
		{TEXT("made in its own space"), FBox(FVector(0, -10, 0), FVector(10, 0, 10)), FTransform(FVector(100, 0, 0)), false},
		{TEXT("made in package space"), FBox(FVector(100, -10, 0), FVector(110, 0, 10)), FTransform::Identity, false},
		{TEXT("nowhere near"), FBox(FVector(500, 500, 500), FVector(510, 510, 510)), FTransform::Identity, true},
	};
	int32 Index = 0;
	// The first mesh fits once it is moved by 100, and the second already spans x 100 to 110 and
	// fits unmoved. The third fits neither way, but unmoved it is 400 cm off in X against 500 cm
	// when moved, so the identity is the better of two bad fits and a warning goes with it.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		// The listed prim path ties the hand-made mesh to the Board prim, so no importer run is
		// needed. The running index keeps the object names distinct between cases.
		UStaticMesh* Mesh = NewBoxMesh(*FString::Printf(TEXT("SM_Board%d"), Index++), Case.MeshBox, {TEXT("/World/Shelf/Board")});
		TArray<FString> Warnings;
		const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), {Mesh}, Warnings);
		ASSERT_EQ(Records.Num(), 1);
		EXPECT_TRUE(Records[0].Transform.Equals(Case.Expected, 1e-6)) << Records[0].Transform.ToString().ToUtf8();
		EXPECT_EQ(Warnings.Num(), Case.bWarns ? 1 : 0);
		// EXPECT_EQ lets the test go on after a failure, so the count is checked again before the
		// first element is read.
		if (Case.bWarns && Warnings.Num() == 1)
		{
			EXPECT_TRUE(Warnings[0].StartsWith(TEXT("Part Board sits "))) << Warnings[0].ToUtf8();
		}
	}

	// A fresh array, separate from those inside the loop, so that the exact comparison below sees
	// just these two warnings.
	TArray<FString> Warnings;
	UStaticMesh* Unknown = NewBoxMesh(TEXT("SM_Stray"), FBox(FVector(0, 0, 0), FVector(1, 1, 1)), {TEXT("/World/Nowhere")});
	UStaticMesh* Bare = NewBoxMesh(TEXT("SM_Bare"), FBox(FVector(0, 0, 0), FVector(1, 1, 1)), {});
	// One mesh points to a prim the stage does not have and the other to no prim at all. Neither
	// is dropped: each still gives a record, named after its object and placed at the origin.
	const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), {Unknown, Bare}, Warnings);
	ASSERT_EQ(Records.Num(), 2);
	EXPECT_EQ(Records[0].Name, FString(TEXT("SM_Stray")));
	EXPECT_TRUE(Records[0].PrimPath.IsEmpty());
	EXPECT_TRUE(Records[0].Transform.Equals(FTransform::Identity));
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Could not tell which part of the package SM_Stray is; it is left at the package origin."),
		TEXT("Could not tell which part of the package SM_Bare is; it is left at the package origin.")}));
}

TEST_F(FStageGeometryTest, AMeshStandingForSeveralPrimsGivesOneRecordEachAndBakesOnce)
{
	const FString Path = WritePackage(GeometryStage(R"(def Xform "World"
{
    def Xform "Left"
    {
)" + StageImportTranslate(-50, 0, 0) + StageImportBoxMesh("Leg", 0, 0, 0, 5, 5, 40) + R"(    }
    def Xform "Right"
    {
)" + StageImportTranslate(50, 0, 0) + StageImportBoxMesh("Leg", 0, 0, 0, 5, 5, 40) + R"(    }
}
)"));
	const UE::FUsdStage Stage = Open(Path);
	FScopedUsdAllocs Allocs;
	// One mesh listing two prim paths stands for an asset the importer shared between equal prims.
	// Its box spans y -5 to 0 because the stage's y 0 to 5 is turned round in engine space.
	UStaticMesh* Shared = NewBoxMesh(TEXT("SM_Leg"), FBox(FVector(0, -5, 0), FVector(5, 0, 40)), {TEXT("/World/Left/Leg"), TEXT("/World/Right/Leg")});
	TArray<FString> Warnings;
	const TArray<FTeskuStagedMesh> Records = FTeskuStageGeometry::SplitIntoParts(Stage, Stage->GetDefaultPrim(), {Shared}, Warnings);
	ASSERT_EQ(Records.Num(), 2);
	EXPECT_EQ(Records[0].Name, FString(TEXT("Leg")));
	EXPECT_EQ(Records[1].Name, FString(TEXT("Leg_2")));
	// Both records point at the same mesh, so whatever is baked into its vertices shows under
	// both. Baking again for the second record would move vertices that had already moved, and the
	// two placements of 50 cm to either side would no longer hold.
	const TArray<FTeskuStagedMesh> Kept = FTeskuStageGeometry::KeepParts(Records, TEXT("package.usda"));
	ASSERT_EQ(Kept.Num(), 2);
	EXPECT_TRUE(Kept[0].Transform.Equals(FTransform(FVector(-50, 0, 0)), 1e-6));
	EXPECT_TRUE(Kept[1].Transform.Equals(FTransform(FVector(50, 0, 0)), 1e-6));
}

TEST_F(FStageGeometryTest, AnIdentityBakeCommitsNothingAndDirtiesNoPackage)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("SM_Still"), FBox(FVector(0, 0, 0), FVector(10, 10, 10)), {});
	// A copy of the stored bytes taken before the first bake, which the later cases compare
	// against to see whether anything was committed.
	const FByteBulkData Stored = Mesh->GetSourceModel(0).MeshDescriptionBulkData;
	struct FCase
	{
		const TCHAR* Name;
		FTransform Transform;
		bool bChanges;
	};
	// The move comes last because it changes the mesh, and the cases before it need the stored
	// bytes untouched. A quaternion of (0, 0, 0, -1) is the same rotation as the identity, so it
	// must not count as a change, and a NaN transform is ignored instead of being written into the
	// vertices.
	const FCase Cases[] = {
		{TEXT("identity"), FTransform::Identity, false},
		{TEXT("within 1e-4"), FTransform(FQuat::Identity, FVector(5e-5, 0, 0), FVector(1.00005, 1, 1)), false},
		{TEXT("the negated identity quaternion"), FTransform(FQuat(0, 0, 0, -1), FVector::ZeroVector), false},
		{TEXT("not a number"), FTransform(FQuat::Identity, FVector(NAN, 0, 0)), false},
		{TEXT("a move"), FTransform(FVector(0, 0, 20)), true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		// Making the mesh or an earlier case may have set the flag, so it is cleared to make
		// IsDirty answer for this one bake.
		Mesh->GetPackage()->SetDirtyFlag(false);
		FTeskuStageGeometry::BakeTransform(Mesh, Case.Transform);
		EXPECT_EQ(Mesh->GetPackage()->IsDirty(), Case.bChanges);
		EXPECT_EQ(!Mesh->GetSourceModel(0).MeshDescriptionBulkData.Identical(Stored), Case.bChanges);
	}
	// After the five cases the box has moved by the last one alone: z 0 to 10 becomes 20 to 30,
	// with no trace of the NaN.
	GeometryExpectBox(FTeskuStageGeometry::DescriptionBounds(Mesh), FBox(FVector(0, 0, 20), FVector(10, 10, 30)));
}

TEST_F(FStageGeometryTest, EntityMeshesGetTheirEntitiesAndOnlyPackageSpaceOnesAreBaked)
{
	const FString Path = WritePackage(GeometryStage(R"(def Xform "World" (
    kind = "assembly"
)
{
    def Xform "Table"
    {
)" + StageImportTranslate(100, 0, 0) + StageImportBoxMesh("Top", 0, 0, 70, 80, 40, 75) + R"(    }
    def Xform "Lamp" (
        kind = "group"
    )
    {
)" + StageImportTranslate(0, 200, 0) + StageImportBoxMesh("Shade", 0, 0, 0, 20, 20, 30) + R"(    }
    def Scope "Empty"
    {
    }
}
)"));
	const UE::FUsdStage Stage = Open(Path);
	FScopedUsdAllocs Allocs;
	TArray<FString> Warnings;
	// This call has to come before the importer runs. It changes Lamp's kind from group to
	// component on the open stage, and the importer is then handed that same stage.
	const TArray<FTeskuStagePart> Parts = FTeskuStageGeometry::CollectParts(Stage, Stage->GetDefaultPrim(), true, &Warnings);
	ASSERT_EQ(Parts.Num(), 2) << "a child without a mesh is no part";
	EXPECT_EQ(Parts[0].Name, FString(TEXT("Table")));
	EXPECT_EQ(Parts[0].PrimPath, FString(TEXT("/World/Table")));
	EXPECT_TRUE(Parts[0].Transform.Equals(FTransform(FVector(100, 0, 0)), 1e-6));
	// Lamp stands at Y 200 in the stage and at -200 in the engine, because the conversion turns Y
	// round.
	EXPECT_TRUE(Parts[1].Transform.Equals(FTransform(FVector(0, -200, 0)), 1e-6));
	// The bounds include the entity's placement: the top's x 0 to 80 moves by 100 to 100 to 180,
	// and its y 0 to 40 turns into -40 to 0.
	GeometryExpectBox(Parts[0].WorldBounds, FBox(FVector(100, -40, 70), FVector(180, 0, 75)));
	pxr::TfToken Kind;
	ASSERT_TRUE(pxr::UsdModelAPI(Stage->GetPrimAtPath(pxr::SdfPath("/World/Lamp"))).GetKind(&Kind));
	EXPECT_EQ(Kind, pxr::TfToken("component")) << "the group child now collapses";

	// The importer makes each entity one mesh in its own space: nothing is rebaked.
	const TArray<UStaticMesh*> Meshes = RunEngineImporter(Stage, Path, true);
	ASSERT_EQ(Meshes.Num(), 2);
	FLogCapture Log;
	const TArray<FTeskuStagedMesh> Entities = FTeskuStageGeometry::AssignEntities(Meshes, Parts, Warnings, TEXT("package.usda"));
	ASSERT_EQ(Entities.Num(), 2);
	EXPECT_EQ(Entities[1].Name, FString(TEXT("Lamp")));
	EXPECT_TRUE(Entities[1].Transform.Equals(Parts[1].Transform));
	EXPECT_FALSE(Entities[1].bKeptPart);
	// The bounds stay at x 0 to 80, so the placement of 100 lives in the record's transform and
	// not in the vertices. Baked into both, the table would stand 100 cm too far out.
	GeometryExpectBox(FTeskuStageGeometry::DescriptionBounds(Entities[0].Mesh), FBox(FVector(0, -40, 70), FVector(80, 0, 75)));
	// The mesh is compared with the entity's box in both spaces, and the smaller error tells which
	// space it was made in. Against the package-space box the minimum corner is off by 100 cm and
	// the maximum corner by another 100, which makes the 200.
	EXPECT_TRUE(Log.Contains(TEXT("Entity Table: entity-local error 0.00 cm, world error 200.00 cm")));
	EXPECT_TRUE(Log.Contains(TEXT("Stage import: package.usda -> 2 entity meshes")));
	EXPECT_TRUE(Warnings.IsEmpty());

	// A mesh made in package space is moved into entity space; one nobody owns stays where it is.
	UStaticMesh* InPackageSpace = NewBoxMesh(TEXT("SM_TableTop"), FBox(FVector(100, -40, 70), FVector(180, 0, 75)), {TEXT("/World/Table/Top")});
	// This mesh carries no prim path, so the Lamp in its object name is the remaining clue to its
	// entity. Its box, y -220 to -200, lies where Lamp stands in the package.
	UStaticMesh* ByName = NewBoxMesh(TEXT("SM_Lamp_Shade"), FBox(FVector(0, -220, 0), FVector(20, -200, 30)), {});
	UStaticMesh* Stray = NewBoxMesh(TEXT("SM_Stray"), FBox(FVector(0, 0, 0), FVector(1, 1, 1)), {TEXT("/Elsewhere")});
	const TArray<FTeskuStagedMesh> Mixed = FTeskuStageGeometry::AssignEntities({InPackageSpace, ByName, Stray}, Parts, Warnings, TEXT("package.usda"));
	ASSERT_EQ(Mixed.Num(), 3);
	// The bake takes the entity's placement out of the vertices: x 100 to 180 less 100 is 0 to 80.
	// The mesh passed in is itself changed, not a copy.
	GeometryExpectBox(FTeskuStageGeometry::DescriptionBounds(InPackageSpace), FBox(FVector(0, -40, 70), FVector(80, 0, 75)));
	EXPECT_EQ(Mixed[1].Name, FString(TEXT("Lamp"))) << "found by its object name";
	// Taking off Lamp's Y of -200 turns -220 to -200 into -20 to 0.
	GeometryExpectBox(FTeskuStageGeometry::DescriptionBounds(ByName), FBox(FVector(0, -20, 0), FVector(20, 0, 30)));
	EXPECT_EQ(Mixed[2].Name, FString(TEXT("SM_Stray")));
	EXPECT_TRUE(Mixed[2].PrimPath.IsEmpty());
	// The same array was passed to the steps above and was still empty, so the stray mesh accounts
	// for its one entry.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Could not tell which entity SM_Stray belongs to; placed at the package origin.")}));
}

TEST_F(FStageGeometryTest, KindsChangeInTheSessionLayerOnlyAndTheFileStaysAsItWas)
{
	const std::string Text = GeometryStage("def Xform \"World\"\n{\n" + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1) + "}\n");
	// The binary form is used here, and the file's bytes are read back at the end to show that
	// nothing was saved into it.
	const FString Path = WritePackage(Text, EUsdFixtureForm::Binary);
	TArray<uint8> Before;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Before, *Path));
	{
		// The inner block lets go of this stage, and with it the session layer holding the kind,
		// before the package is opened again.
		const UE::FUsdStage Stage = Open(Path);
		FScopedUsdAllocs Allocs;
		EXPECT_TRUE(FTeskuStageGeometry::HasMeshDescendant(Stage->GetDefaultPrim()));
		// GetChild gives an invalid prim for a name that does not exist, and the search must
		// answer false for it instead of reading through it.
		EXPECT_FALSE(FTeskuStageGeometry::HasMeshDescendant(Stage->GetPseudoRoot().GetChild(pxr::TfToken("Nothing"))));
		FTeskuStageGeometry::SetComponentKind(Stage, Stage->GetDefaultPrim());
		pxr::TfToken Kind;
		// The stage text authors no kind, so finding one here means SetComponentKind wrote it.
		EXPECT_TRUE(pxr::UsdModelAPI(Stage->GetDefaultPrim()).GetKind(&Kind));
	}
	const UE::FUsdStage Fresh = Open(Path);
	FScopedUsdAllocs Allocs;
	pxr::TfToken Kind;
	EXPECT_FALSE(pxr::UsdModelAPI(Fresh->GetDefaultPrim()).GetKind(&Kind)) << "a fresh open sees no kind";
	TArray<uint8> After;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(After, *Path));
	EXPECT_EQ(After, Before);
}

TEST_F(FStageGeometryTest, TransformsAndBoundsThatAreNotNumbersCountAsAbsent)
{
	// Broken comes first and holds the first mesh of the stage, which also makes it the mesh
	// parent used at the end of the test.
	const FString Path = WritePackage(GeometryStage(R"(def Xform "World"
{
    def Xform "Broken"
    {
)" + StageImportTranslate(NAN, 0, 0) + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "Fine"
    {
)" + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1) + R"(    }
}
)"));
	const UE::FUsdStage Stage = Open(Path);
	ASSERT_TRUE(Stage);
	FScopedUsdAllocs Allocs;
	TArray<FString> Warnings;
	const TArray<FTeskuStagePart> Parts = FTeskuStageGeometry::CollectParts(Stage, Stage->GetDefaultPrim(), false, &Warnings);
	// The broken part is still listed. It loses its placement and bounds but not its place in the
	// array.
	ASSERT_EQ(Parts.Num(), 2);
	EXPECT_TRUE(Parts[0].Transform.Equals(FTransform::Identity));
	// Callers have to check IsValid before using a part's bounds, since a part can have a mesh and
	// still have no usable box.
	EXPECT_FALSE(Parts[0].WorldBounds.IsValid);
	EXPECT_FALSE(Parts[0].Transform.ContainsNaN());
	EXPECT_TRUE(Parts[1].WorldBounds.IsValid);
	// Points moved by NaN add nothing to a bound, so the broken part simply has none.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("/World/Broken has a transform that is not a number; it is taken as the identity.")}));
	FTransform ToMeshParent;
	Warnings.Reset();
	// The way from the root to the first mesh passes through Broken, so its NaN transform is met
	// again. The warnings were cleared just before, so the single one counted below comes from
	// this call.
	ASSERT_TRUE(FTeskuStageGeometry::RootToMeshParent(Stage, Stage->GetDefaultPrim(), ToMeshParent, &Warnings));
	EXPECT_FALSE(ToMeshParent.ContainsNaN());
	EXPECT_EQ(Warnings.Num(), 1);
}

TEST_F(FStageGeometryTest, ALargeBakeMovesTheSameOnAWorkerAsInPlaceWhileTheLoopRuns)
{
	// A grid above the size from which the move runs on a worker, with a turn, a scale and a move.
	constexpr int32 Side = 170;
	// The scale differs between axes and is combined with a turn, so normals need different
	// treatment from positions. A plain move would not show a mistake there.
	const FTransform Bake(FRotator(10, 20, 90), FVector(3, -4, 10), FVector(2, 0.5, 2));
	// Builds the same grid in the same order on both calls, so a vertex or instance ID means the
	// same point in the expected mesh and in the moved one.
	auto NewGrid = [](const TCHAR* Name) {
		UPackage* Package = CreatePackage(*(FString(TEXT("/Game/_Staging/Bake/")) + Name));
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(Name), RF_Public | RF_Standalone | RF_Transactional);
		FMeshDescription* Description = Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(*Description);
		const FPolygonGroupID Group = Description->CreatePolygonGroup();
		TArray<FVertexInstanceID> Instances;
		for (int32 Y = 0; Y <= Side; ++Y)
		{
			for (int32 X = 0; X <= Side; ++X)
			{
				const FVertexID Vertex = Description->CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(float(X), float(Y), float((X * Y) % 5));
				const FVertexInstanceID Instance = Description->CreateVertexInstance(Vertex);
				// Normal and tangent are of unit length and at right angles to each other, and the
				// normal leans in Y, so turn and scale both have an effect on it.
				Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(0.f, 0.6f, 0.8f);
				Attributes.GetVertexInstanceTangents()[Instance] = FVector3f(1.f, 0.f, 0.f);
				Attributes.GetVertexInstanceBinormalSigns()[Instance] = 1.f;
				Instances.Add(Instance);
			}
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				// A row holds Side + 1 points, so the point above A is Side + 1 further on. With
				// Side 170, the cell at X 0, Y 1 has A 171, B 172, C 342 and D 343. The triangles
				// A, B, C and C, B, D wind the same way.
				const int32 A = Y * (Side + 1) + X, B = A + 1, C = A + Side + 1, D = C + 1;
				const FVertexInstanceID First[3] = {Instances[A], Instances[B], Instances[C]};
				const FVertexInstanceID Second[3] = {Instances[C], Instances[B], Instances[D]};
				Description->CreateTriangle(Group, TArrayView<const FVertexInstanceID>(First, 3));
				Description->CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Second, 3));
			}
		}
		Mesh->CommitMeshDescription(0);
		return Mesh;
	};
	UStaticMesh* Expected = NewGrid(TEXT("SM_Expected"));
	// 170 by 170 cells of two triangles give 57800. The check guards the premise of the test: with
	// Side at 158 the grid would have 49928, too few for this limit.
	ASSERT_GE(Expected->GetMeshDescription(0)->Triangles().Num(), 50000);
	// The reference is made directly with the engine's operation on the calling thread. The true
	// asks for normals that stay correct under the uneven scale.
	FStaticMeshOperations::ApplyTransform(*Expected->GetMeshDescription(0), Bake, true);
	const FStaticMeshConstAttributes Want(*Expected->GetMeshDescription(0));

	UStaticMesh* Mesh = NewGrid(TEXT("SM_Moved"));
	int32 Passes = 0;
	// Counts the frames that begin while a bake is under way, as the sign that the loop kept
	// turning.
	const FDelegateHandle Handle = FCoreDelegates::OnBeginFrame.AddLambda([&Passes] { ++Passes; });
	FTeskuStageGeometry::BakeTransform(Mesh, Bake);
	// A box is moved in place: no pass of the loop for it.
	UStaticMesh* Box = NewBoxMesh(TEXT("SM_Small"), FBox(FVector(0, 0, 0), FVector(10, 10, 10)), {});
	// The count so far belongs to the grid. Remembering it here lets the box's bake be judged
	// apart from it.
	const int32 PassesBeforeBox = Passes;
	FTeskuStageGeometry::BakeTransform(Box, Bake);
	// The lambda holds a reference to the local Passes, so it must be taken off the delegate
	// before the test returns.
	FCoreDelegates::OnBeginFrame.Remove(Handle);
	EXPECT_GT(PassesBeforeBox, 0);
	EXPECT_EQ(Passes, PassesBeforeBox);
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());

	const FStaticMeshConstAttributes Got(*Mesh->GetMeshDescription(0));
	int32 Differences = 0;
	for (const FVertexID Vertex : Mesh->GetMeshDescription(0)->Vertices().GetElementIDs())
	{
		// The comparison is exact, with no tolerance: the worker has to give the same floats as
		// the direct call. Each mismatch adds one to the count.
		Differences += Got.GetVertexPositions()[Vertex] != Want.GetVertexPositions()[Vertex];
	}
	for (const FVertexInstanceID Instance : Mesh->GetMeshDescription(0)->VertexInstances().GetElementIDs())
	{
		Differences += Got.GetVertexInstanceNormals()[Instance] != Want.GetVertexInstanceNormals()[Instance];
		Differences += Got.GetVertexInstanceTangents()[Instance] != Want.GetVertexInstanceTangents()[Instance];
		Differences += Got.GetVertexInstanceBinormalSigns()[Instance] != Want.GetVertexInstanceBinormalSigns()[Instance];
	}
	EXPECT_EQ(Differences, 0);
}

TEST_F(FStageGeometryTest, TheBoxReadFromTheFacesIsTheBoxTheBuildGives)
{
	struct FCase
	{
		const TCHAR* Name;
		FBox Box;
		FVector BuildScale;
		/** A point no face uses, which the build leaves out. */
		bool bLonePoint;
	};
	const FCase Cases[] = {
		{TEXT("a box"), FBox(FVector(-3.3, 0.1, 2), FVector(10.7, 20, 30.9)), FVector::OneVector, false},
		{TEXT("a point no face uses"), FBox(FVector(0, 0, 0), FVector(10, 10, 10)), FVector::OneVector, true},
		{TEXT("a build scale"), FBox(FVector(-1, -2, -3), FVector(1.5, 2.5, 3.5)), FVector(2, 0.5, 3), false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		// The position in the array, taken from the address of the case, makes the object name
		// unique. The loop variable must stay a reference for this to work.
		UStaticMesh* Mesh = NewBoxMesh(*FString::Printf(TEXT("SM_Faces%d"), int32(&Case - Cases)), Case.Box, {});
		if (Case.bLonePoint)
		{
			FMeshDescription* Description = Mesh->GetMeshDescription(0);
			// If this far-off point were counted, the box would reach 500 where the faces end at
			// 10.
			FStaticMeshAttributes(*Description).GetVertexPositions()[Description->CreateVertex()] = FVector3f(500, -500, 500);
			Mesh->CommitMeshDescription(0);
		}
		// The scale is set before either box is taken, so both have to include it. In the last
		// case x -1 to 1.5 becomes -2 to 3, and z -3 to 3.5 becomes -9 to 10.5.
		Mesh->GetSourceModel(0).BuildSettings.BuildScale3D = Case.BuildScale;
		// Taken before the build, so the result has to come from the description and the build
		// settings and not from render data.
		const FBox FromFaces = FTeskuStageGeometry::FaceBounds(Mesh);
		Mesh->Build(true);
		const FBox Built = Mesh->GetBoundingBox();
		EXPECT_TRUE(FromFaces.IsValid);
		// Equality is exact here, so FaceBounds has to round as the build does, including for
		// values such as -3.3 that a float cannot hold precisely.
		EXPECT_EQ(FromFaces.Min, Built.Min);
		EXPECT_EQ(FromFaces.Max, Built.Max);
	}
	EXPECT_FALSE(FTeskuStageGeometry::FaceBounds(nullptr).IsValid);
}
