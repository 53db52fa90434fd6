// The stage importer: which prims become meshes, in which space, with which slots, what a damaged
// mesh does, and when meshes get a body setup.
#include "UsdImportTestSupport.h"

#include "EditorFramework/AssetImportData.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "HAL/IConsoleManager.h"
#include "Testing/LogCapture.h"
#include "Testing/UsdStageImporterTesting.h"
#include "UObject/Package.h"

namespace
{
	// Wraps prims in a layer header. The default prim is always World, so Body has to define it.
	// Metadata replaces the default text as a whole, so a caller changing the up axis must give
	// the unit too.
	std::string Stage(const std::string& Body, const std::string& Metadata = "upAxis = \"Z\"\n    metersPerUnit = 1")
	{
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    " + Metadata + "\n)\n" + Body;
	}

	// A component moved 5 m along X, holding one box raised by 1 m under A and one left in place
	// under B. Both mesh prims are called Mesh, so importing them separately makes their names
	// collide.
	const std::string TwoBoxes = Stage(R"(def Xform "World" (
    kind = "component"
)
{
    double3 xformOp:translate = (5, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Xform "A"
    {
        double3 xformOp:translate = (0, 0, 1)
        uniform token[] xformOpOrder = ["xformOp:translate"]
)" + UsdBoxMesh("Mesh", 0, 0, 0, 1, 1, 1) + R"(    }
    def Xform "B"
    {
)" + UsdBoxMesh("Mesh", 0, 0, 0, 1, 1, 1) + R"(    }
}
)");

	// The tolerance is a thousandth of a centimetre, enough for rounding in the unit conversion
	// but not for a wrong axis or scale.
	bool BoxNear(const FBox& Actual, const FBox& Expected)
	{
		return Actual.Equals(Expected, 1e-3);
	}
}

// The expected box, worked out: B's box spans 0 to 100 cm in height and A's 100 to 200, so Z runs
// from 0 to 200. X stays at 0 to 100 and not 500 to 600, because the component's own move is left
// out. Y from 0 to 1 m becomes -100 to 0.
TEST_F(FUsdImportTest, ACollapsedComponentIsOneMeshInItsOwnSpace)
{
	FRun Run;
	Run.ObjectName = TEXT("SM_Boxes");
	const TArray<UStaticMesh*> Meshes = Import(TwoBoxes, Run);
	ASSERT_EQ(Meshes.Num(), 1);
	UStaticMesh* Mesh = Meshes[0];
	EXPECT_EQ(Mesh->GetPathName(), FString(TEXT("/Game/_Staging/Test/SM_Boxes.SM_Boxes")));
	// A box has 12 triangles, and both boxes are merged into this mesh.
	EXPECT_EQ(Mesh->GetNumTriangles(0), 24);
	// The children's moves are baked, the component's own is not; Y turns round into engine space.
	EXPECT_TRUE(BoxNear(Mesh->GetBoundingBox(), FBox(FVector(0, -100, 0), FVector(100, 0, 200)))) << Mesh->GetBoundingBox().ToString().ToUtf8();
	// The merged mesh is recorded under the component's path, not under those of the two prims it
	// was built from.
	EXPECT_EQ(PrimPathsOf(Mesh), TArray<FString>({TEXT("/World")}));
	EXPECT_EQ(SlotNamesOf(Mesh), TArray<FString>({TEXT("None")})) << "unbound faces share one slot";
}

// The three imports share a folder on purpose: the names they get depend on what the earlier ones
// left there.
TEST_F(FUsdImportTest, WithoutCollapsingEveryMeshPrimIsAMeshInItsOwnSpaceWithAUniqueName)
{
	FRun Run;
	Run.bCollapse = false;
	Run.ObjectName = TEXT("SM_Boxes");
	const TArray<UStaticMesh*> Meshes = Import(TwoBoxes, Run);
	ASSERT_EQ(Meshes.Num(), 2);
	// Without collapsing, the name comes from the prim and ObjectName goes unused. The second Mesh
	// gets the suffix _1 because the first has taken the plain name.
	EXPECT_EQ(Meshes[0]->GetName(), FString(TEXT("Mesh")));
	EXPECT_EQ(Meshes[1]->GetName(), FString(TEXT("Mesh_1")));
	EXPECT_EQ(PrimPathsOf(Meshes[0]), TArray<FString>({TEXT("/World/A/Mesh")}));
	EXPECT_EQ(PrimPathsOf(Meshes[1]), TArray<FString>({TEXT("/World/B/Mesh")}));
	for (UStaticMesh* Mesh : Meshes)
	{
		EXPECT_EQ(Mesh->GetNumTriangles(0), 12);
		// Both boxes are the same here: A's lift of 1 m belongs to its parent prim and is not
		// baked into the mesh.
		EXPECT_TRUE(BoxNear(Mesh->GetBoundingBox(), FBox(FVector(0, -100, 0), FVector(100, 0, 100)))) << Mesh->GetBoundingBox().ToString().ToUtf8();
	}

	// A second import into the same folder takes names the first left free.
	Run.bCollapse = true;
	const TArray<UStaticMesh*> Again = Import(TwoBoxes, Run);
	ASSERT_EQ(Again.Num(), 1);
	// The first import named its meshes after their prims, so SM_Boxes was still free.
	EXPECT_EQ(Again[0]->GetName(), FString(TEXT("SM_Boxes")));
	// The same import once more now finds SM_Boxes taken and must step aside rather than overwrite
	// it.
	const TArray<UStaticMesh*> Third = Import(TwoBoxes, Run);
	ASSERT_EQ(Third.Num(), 1);
	EXPECT_EQ(Third[0]->GetName(), FString(TEXT("SM_Boxes_1")));
}

TEST_F(FUsdImportTest, AYUpCentimetreStageComesOutZUpInCentimetres)
{
	// One unit is 0.01 m, so the numbers are already centimetres. The height of 10 lies along Y in
	// the stage and must end up along Z, giving 8 by 8 by 10 and not 800 by 800 by 1000.
	const std::string Mug = Stage("def Xform \"World\"\n{\n" + UsdBoxMesh("Mug", -4, 0, -4, 4, 10, 4) + "}\n", "upAxis = \"Y\"\n    metersPerUnit = 0.01");
	FRun Run;
	Run.bCollapse = false;
	const TArray<UStaticMesh*> Meshes = Import(Mug, Run);
	ASSERT_EQ(Meshes.Num(), 1);
	EXPECT_TRUE(BoxNear(Meshes[0]->GetBoundingBox(), FBox(FVector(-4, -4, 0), FVector(4, 4, 10)))) << Meshes[0]->GetBoundingBox().ToString().ToUtf8();
}

TEST_F(FUsdImportTest, OnlyVisibleMeshesOfTheAskedPurposesAndPrimsAreTaken)
{
	// Visibility and purpose are also tested through a parent: Inside and Under author neither
	// themselves and must be left out because of the group that holds them.
	const std::string Mixed = Stage("def Xform \"World\"\n{\n" + UsdBoxMesh("Plain", 0, 0, 0, 1, 1, 1) +
		UsdBoxMesh("Render", 0, 0, 0, 1, 1, 1, "    uniform token purpose = \"render\"\n") +
		UsdBoxMesh("Proxy", 0, 0, 0, 1, 1, 1, "    uniform token purpose = \"proxy\"\n") +
		UsdBoxMesh("Guide", 0, 0, 0, 1, 1, 1, "    uniform token purpose = \"guide\"\n") +
		UsdBoxMesh("Hidden", 0, 0, 0, 1, 1, 1, "    token visibility = \"invisible\"\n") +
		"    def Xform \"HiddenGroup\"\n    {\n        token visibility = \"invisible\"\n" + UsdBoxMesh("Inside", 0, 0, 0, 1, 1, 1) + "    }\n" +
		"    def Xform \"GuideGroup\"\n    {\n        uniform token purpose = \"guide\"\n" + UsdBoxMesh("Under", 0, 0, 0, 1, 1, 1) + "    }\n}\n");
	auto Names = [](const TArray<UStaticMesh*>& Meshes)
	{
		TArray<FString> Out;
		for (UStaticMesh* Mesh : Meshes) { Out.Add(Mesh->GetName()); }
		return Out;
	};
	FRun Run;
	Run.bCollapse = false;
	// The run's default purposes take in default and render but neither proxy nor guide.
	EXPECT_EQ(Names(Import(Mixed, Run)), TArray<FString>({TEXT("Plain"), TEXT("Render")}));
	Run.Purposes = static_cast<int32>(EUsdPurpose::Default | EUsdPurpose::Proxy);
	// A new folder for each import keeps the names free; in the old one Plain would come out with
	// a suffix and the comparison would fail.
	Run.Folder = TEXT("/Game/_Staging/Proxy");
	EXPECT_EQ(Names(Import(Mixed, Run)), TArray<FString>({TEXT("Plain"), TEXT("Proxy")}));
	Run.Purposes = static_cast<int32>(EUsdPurpose::Default);
	// Both prims are listed, but only the default purpose is asked for, so the two filters have to
	// work together: Render passes the list and fails on purpose.
	Run.PrimsToImport = {TEXT("/World/Render"), TEXT("/World/Plain")};
	Run.Folder = TEXT("/Game/_Staging/Some");
	EXPECT_EQ(Names(Import(Mixed, Run)), TArray<FString>({TEXT("Plain")})) << "a listed prim of a purpose not asked for is still left out";
}

TEST_F(FUsdImportTest, EveryBoundMaterialIsOneSlotAndGroupNamedByItsPath)
{
	// Body binds Red as a whole and Blue for one face through the subset Top. PreviewOnly binds
	// Blue just for the preview purpose, which must not count, so its face stays red.
	const std::string Bound = Stage(R"(def Xform "World" (
    kind = "component"
)
{
    def Scope "Looks"
    {
        def Material "Red" {}
        def Material "Blue" {}
    }
)" + UsdBoxMesh("Body", 0, 0, 0, 1, 1, 1, R"(    rel material:binding = </World/Looks/Red>
    def GeomSubset "Top"
    {
        uniform token elementType = "face"
        uniform token familyName = "materialBind"
        int[] indices = [1]
        rel material:binding = </World/Looks/Blue>
    }
    def GeomSubset "PreviewOnly"
    {
        uniform token elementType = "face"
        int[] indices = [2]
        rel material:binding:preview = </World/Looks/Blue>
    }
)") + UsdBoxMesh("Lid", 0, 0, 1, 1, 1, 2, "    rel material:binding = </World/Looks/Red>\n") + "}\n");

	// One combination of the two settings: whether materials are imported, and whether slots are
	// made only when they are. Slots holds the expected names in order.
	struct FCase
	{
		const TCHAR* Name;
		bool bMaterials;
		bool bSlotsOnlyWithMaterials;
		TArray<FString> Slots;
	};
	// Only materials off together with slots tied to materials gives an empty list; the other
	// combinations name both materials.
	const FCase Cases[] = {
		{TEXT("materials off"), false, false, {TEXT("/World/Looks/Red"), TEXT("/World/Looks/Blue")}},
		{TEXT("materials on"), true, false, {TEXT("/World/Looks/Red"), TEXT("/World/Looks/Blue")}},
		{TEXT("materials off, no slots"), false, true, {}},
		{TEXT("materials on, no slots without"), true, true, {TEXT("/World/Looks/Red"), TEXT("/World/Looks/Blue")}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		// This setting outlives the import, so it is set for each case and put back straight
		// after, ahead of the assertions that could leave the test early.
		UE::Testing::SetUsdImportSlotsOnlyWithMaterials(Case.bSlotsOnlyWithMaterials);
		FRun Run;
		Run.bMaterials = Case.bMaterials;
		Run.Folder = FString::Printf(TEXT("/Game/_Staging/Slots%d"), Index++);
		const TArray<UStaticMesh*> Meshes = Import(Bound, Run);
		UE::Testing::SetUsdImportSlotsOnlyWithMaterials(false);
		ASSERT_EQ(Meshes.Num(), 1);
		EXPECT_EQ(SlotNamesOf(Meshes[0]), Case.Slots);
		const FMeshDescription* Description = Meshes[0]->GetMeshDescription(0);
		ASSERT_NE(Description, nullptr);
		// The groups are expected even in the case without slots, so the faces stay divided by
		// material there too.
		ASSERT_EQ(Description->PolygonGroups().Num(), 2) << "one group per material, the two meshes' red faces together";
		// Body's 6 faces less the one in Top leave 5, or 10 triangles, and Lid adds 12, making 22
		// red. Top's single face gives the 2 blue ones. If the preview binding counted, this would
		// be 20 and 4.
		EXPECT_EQ(Description->GetNumPolygonGroupTriangles(FPolygonGroupID(0)), 22);
		EXPECT_EQ(Description->GetNumPolygonGroupTriangles(FPolygonGroupID(1)), 2);
	}
}

// Three ways to the same facing: Authored states its normals, Computed leaves them to be worked
// out from the winding, and LeftHanded lists its corners in the opposite order but declares that
// orientation, so it faces +Z as well.
TEST_F(FUsdImportTest, NormalsAndUvsComeWithTheirInterpolationsAndFacesKeepPointingOut)
{
	// One quad in the XY plane facing +Z, with indexed face-varying normals and UVs.
	const std::string Quad = Stage(R"(def Xform "World"
{
    def Mesh "Authored"
    {
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        normal3f[] primvars:normals = [(0, 0, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:normals:indices = [0, 0, 0, 0]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
            interpolation = "vertex"
        )
    }
    def Mesh "Computed"
    {
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    }
    def Mesh "LeftHanded"
    {
        uniform token orientation = "leftHanded"
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 3, 2, 1]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    }
}
)");
	FRun Run;
	Run.bCollapse = false;
	const TArray<UStaticMesh*> Meshes = Import(Quad, Run);
	ASSERT_EQ(Meshes.Num(), 3);
	for (UStaticMesh* Mesh : Meshes)
	{
		SCOPED_TRACE(Mesh->GetName().ToUtf8());
		FMeshDescription* Description = Mesh->GetMeshDescription(0);
		ASSERT_NE(Description, nullptr);
		// Each quad is split into two triangles.
		EXPECT_EQ(Description->Triangles().Num(), 2);
		FStaticMeshAttributes Attributes(*Description);
		for (const FVertexInstanceID Instance : Description->VertexInstances().GetElementIDs())
		{
			EXPECT_TRUE(Attributes.GetVertexInstanceNormals()[Instance].Equals(FVector3f(0, 0, 1), 1e-4f)) << "every corner faces +Z";
		}
	}
	// The authored quad's corner at (1, 1) has UV (1, 1), which is (1, 0) with V running down.
	FMeshDescription* Authored = Meshes[0]->GetMeshDescription(0);
	FStaticMeshAttributes Attributes(*Authored);
	// Without this flag the test would pass unnoticed if no instance stood at the position looked
	// for.
	bool bFoundCorner = false;
	for (const FVertexInstanceID Instance : Authored->VertexInstances().GetElementIDs())
	{
		const FVector3f Position = Attributes.GetVertexPositions()[Authored->GetVertexInstanceVertex(Instance)];
		// The point (1, 1, 0) in metres is (100, -100, 0) in engine space, with Y turned round.
		if (Position.Equals(FVector3f(100, -100, 0), 1e-3f))
		{
			bFoundCorner = true;
			EXPECT_TRUE(Attributes.GetVertexInstanceUVs().Get(Instance, 0).Equals(FVector2f(1, 0), 1e-6f));
		}
	}
	EXPECT_TRUE(bFoundCorner);
}

// Two outcomes are told apart: broken topology or points drop the whole mesh, while a broken
// primvar or subset is dropped alone and the mesh stays. A log line is required either way.
TEST_F(FUsdImportTest, DamagedMeshesAndPrimvarsAreLeftOutWithALogLine)
{
	// Points only; each case adds its own counts and indices, so the damage lies in what it adds.
	const std::string Quad = "    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]\n";
	struct FCase
	{
		const char* Name;
		std::string Mesh;
		bool bKept;
		const TCHAR* Logged;
	};
	// Some cases defeat a simple comparison of totals. 2147483647 + 2147483647 + 6 is 4294967300,
	// which wraps to 4 in 32 bits, just the number of indices given. Likewise -4 + 8 is 4, so
	// negative counts need a check of their own. Index 4 is the first one past four points.
	const FCase Cases[] = {
		{"corners and indices disagree", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2]\n" + Quad, false, TEXT("corners")},
		{"a huge face count", "    int[] faceVertexCounts = [2147483647]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad, false, TEXT("corners")},
		{"counts that overflow 32 bits together", "    int[] faceVertexCounts = [2147483647, 2147483647, 6]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad, false, TEXT("corners")},
		{"an index past the points", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 4]\n" + Quad, false, TEXT("outside")},
		{"a negative index", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, -1, 3]\n" + Quad, false, TEXT("outside")},
		{"a negative count", "    int[] faceVertexCounts = [-4, 8]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad, false, TEXT("negative")},
		{"a point that is not a number", "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n    point3f[] points = [(0, 0, 0), (nan, 0, 0), (1, 1, 0)]\n", false, TEXT("not finite")},
		{"points of another type", "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n    float[] points = [0, 1, 2]\n", false, TEXT("no points")},
		{"too few UVs", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad +
			"    texCoord2f[] primvars:st = [(0, 0), (1, 0)] (\n        interpolation = \"faceVarying\"\n    )\n", true, TEXT("Ignoring the UV set st")},
		{"a UV index past the values", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad +
			"    texCoord2f[] primvars:st = [(0, 0)] (\n        interpolation = \"vertex\"\n    )\n    int[] primvars:st:indices = [0, 0, 0, 9]\n", true, TEXT("Ignoring the UV set st")},
		{"too few normal indices", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad +
			"    normal3f[] primvars:normals = [(0, 0, 1)] (\n        interpolation = \"faceVarying\"\n    )\n    int[] primvars:normals:indices = [0]\n", true, TEXT("Ignoring the normals")},
		{"normals that are not numbers", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad +
			"    normal3f[] normals = [(0, 0, nan), (0, 0, 1), (0, 0, 1), (0, 0, 1)]\n", true, TEXT("Ignoring the normals")},
		{"a subset past the faces", "    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n" + Quad +
			"    def GeomSubset \"Far\"\n    {\n        int[] indices = [7]\n        rel material:binding = </World>\n    }\n", true, TEXT("Ignoring the subset")},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FLogCapture Log;
		FRun Run;
		Run.bCollapse = false;
		// A folder for each case keeps the results of one from meeting those of another.
		Run.Folder = FString::Printf(TEXT("/Game/_Staging/Damaged%d"), Index++);
		const TArray<UStaticMesh*> Meshes = Import(Stage("def Xform \"World\"\n{\n    def Mesh \"Broken\"\n    {\n" + Case.Mesh + "    }\n}\n"), Run);
		EXPECT_EQ(Meshes.Num(), Case.bKept ? 1 : 0);
		EXPECT_TRUE(Log.Contains(Case.Logged)) << "expected a line with: " << FString(Case.Logged).ToUtf8();
		// The count is tested again because the expectation above does not stop the test, and
		// Meshes[0] must exist.
		if (Case.bKept && Meshes.Num() == 1)
		{
			EXPECT_EQ(Meshes[0]->GetNumTriangles(0), 2) << "the geometry is kept";
			// One section, so the ignored subset has not split off faces of its own.
			EXPECT_EQ(Meshes[0]->GetNumSections(0), 1);
		}
	}
}

TEST_F(FUsdImportTest, AWorldGetsTheSceneActorAndTheAssetsTheirImportData)
{
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/ImportMap")), false);
	FRun Run;
	Run.World = World;
	Run.ObjectName = TEXT("SM_Boxes");
	// Passed in by the test so that the scene actor can be looked at after the import returns.
	FUsdStageImportContext Context;
	const TArray<UStaticMesh*> Meshes = Import(TwoBoxes, Run, &Context);
	ASSERT_EQ(Meshes.Num(), 1);
	ASSERT_NE(Context.SceneActor, nullptr);
	EXPECT_EQ(Context.SceneActor->GetWorld(), World);
	// The actor is labelled with the base name of the imported file, fixture.usda.
	EXPECT_EQ(Context.SceneActor->GetActorLabel(), FString(TEXT("fixture")));
	ASSERT_NE(Meshes[0]->AssetImportData, nullptr);
	EXPECT_TRUE(Meshes[0]->AssetImportData->GetFirstFilename().EndsWith(TEXT("fixture.usda")));
	// The new asset's package must be marked as changed, since that is how the editor knows it
	// needs saving.
	EXPECT_TRUE(Meshes[0]->GetPackage()->IsDirty());
}

TEST_F(FUsdImportTest, CollisionSwitchGivesTheMeshesABodySetup)
{
	IConsoleVariable* Collision = IConsoleManager::Get().FindConsoleVariable(TEXT("USD.EnableCollision"));
	ASSERT_NE(Collision, nullptr);
	// A console variable holds for the whole process, so its value is kept here and put back after
	// the loop.
	const bool bBefore = Collision->GetBool();
	for (const bool bOn : {true, false})
	{
		Collision->Set(bOn, ECVF_SetByCode);
		FRun Run;
		// Different names keep the second mesh from being confused with the first, as both land in
		// the same folder.
		Run.ObjectName = bOn ? TEXT("SM_WithCollision") : TEXT("SM_WithoutCollision");
		const TArray<UStaticMesh*> Meshes = Import(TwoBoxes, Run);
		ASSERT_EQ(Meshes.Num(), 1);
		// Checked both ways: with the switch off, a body setup that appeared anyway would fail as
		// well.
		EXPECT_EQ(Meshes[0]->GetBodySetup() != nullptr, bOn) << "collision " << bOn;
	}
	Collision->Set(bBefore, ECVF_SetByCode);
}
