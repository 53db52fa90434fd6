// The stage import backend: the shapes it hands back, its transform bake, its warnings and errors
// in their order, and what it leaves of the package and the level.
#include "Import/TeskuStageGeometry.h"
#include "Import/TeskuStageImportBackend.h"
#include "StageImportTestSupport.h"

#include "Engine/StaticMesh.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/EditorEngine.h"
#include "Engine/World.h"
#include "HAL/IConsoleManager.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Misc/FileHelper.h"
#include "Testing/LogCapture.h"
#include "Testing/UsdStageImporterTesting.h"
#include "Testing/UsdWrapperTesting.h"
#include "UObject/Package.h"
#include "pxr/usd/usd/modelAPI.h"

namespace
{
	// The default here is metres, so a stage length of 1 becomes 100 cm in the engine. Tests that
	// need other units or a Y-up stage pass their own header lines.
	std::string BackendStage(const std::string& Body, const std::string& Units = "upAxis = \"Z\"\n    metersPerUnit = 1")
	{
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    " + Units + "\n)\n" + Body;
	}

	/** The crate: a 2 m cube on the ground under a root scaled by 0.25 and turned about X by 90 degrees. */
	std::string Crate()
	{
		// The op nearest the points comes last in the order list, so the cube is scaled first and
		// then turned. Its 2 m edges shrink to 0.5 m, and the turn about X brings y 0 to 0.5 up to
		// z 0 to 0.5, which is why it ends up standing on the ground.
		return BackendStage(R"(def Xform "World"
{
    float3 xformOp:scale:quorvaneScale = (0.25, 0.25, 0.25)
    double xformOp:rotateX:quorvaneUpAxis = 90
    uniform token[] xformOpOrder = ["xformOp:rotateX:quorvaneUpAxis", "xformOp:scale:quorvaneScale"]
    def Scope "Geometry"
    {
        def Scope "Looks"
        {
            def Material "Mat" {}
        }
)" + StageImportBoxMesh("Mesh", -1, 0, -1, 1, 2, 1, "    rel material:binding = </World/Geometry/Looks/Mat>\n") + R"(    }
}
)");
	}

	// Tests compare this count before and after an import, so actors the world starts with do not
	// matter.
	int32 ActorCount(UWorld* World)
	{
		int32 Count = 0;
		for (TActorIterator<AActor> It(World); It; ++It) { ++Count; }
		return Count;
	}

	void BackendExpectBox(const FBox& Actual, const FBox& Expected)
	{
		EXPECT_TRUE(Actual.Equals(Expected, 1e-3)) << Actual.ToString().ToUtf8() << " vs " << Expected.ToString().ToUtf8();
	}

	class FStageImportBackendTest : public FStageImportTest
	{
	protected:
		void SetUp() override
		{
			// The base fixture sets up first, because the world is created on top of what it
			// prepares.
			FStageImportTest::SetUp();
			World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/Backend")), false);
		}

		TValueOrError<TArray<FTeskuStagedMesh>, FTeskuError> Run(const FString& Path, const FString& RootKind = FString(), bool bKeepParts = false,
			const FString& DefaultPrimPath = TEXT("/World"))
		{
			// The counter gives each run its own staging folder, so repeated imports in one test
			// do not meet an earlier SM_Asset.
			return FTeskuStageImportBackend::ImportInWorld(World, Path, DefaultPrimPath, RootKind, FString::Printf(TEXT("/Game/_Staging/B%d"), Staging++),
				TEXT("SM_Asset"), Warnings, bKeepParts);
		}

		UWorld* World = nullptr;
		// Shared by the runs of a test, so a test that imports several times resets it before it
		// checks for an empty or exact list.
		TArray<FString> Warnings;
		int32 Staging = 0;
	};
}

TEST_F(FStageImportBackendTest, TheCrateIsOneFiftyCentimetreCubeInEveryLayerForm)
{
	for (const EUsdFixtureForm Form : {EUsdFixtureForm::Text, EUsdFixtureForm::Binary, EUsdFixtureForm::Package})
	{
		SCOPED_TRACE(FString(UsdFixtureFormName(Form)).ToUtf8());
		Warnings.Reset();
		const FString Path = WritePackage(Crate(), Form, TEXT("crate_simready"));
		TArray<uint8> Before;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Before, *Path));
		// Counted before the import, since the importer puts a scene actor into the world that has
		// to be gone again afterwards.
		const int32 Actors = ActorCount(World);
		// The counters outlive a single run, so they are cleared here to make the checks below
		// speak for this layer form alone.
		UE::Testing::ResetUsdAllocatorCounts();
		FLogCapture Log;
		auto Result = Run(Path);
		ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
		const TArray<FTeskuStagedMesh>& Entries = Result.GetValue();
		ASSERT_EQ(Entries.Num(), 1);
		// The single mesh of a package comes back without a part name and with an identity
		// transform. Its placement must therefore be in the vertices, which the box below
		// confirms.
		EXPECT_TRUE(Entries[0].Name.IsEmpty());
		EXPECT_FALSE(Entries[0].bKeptPart);
		EXPECT_TRUE(Entries[0].Transform.Equals(FTransform::Identity));
		EXPECT_EQ(Entries[0].Mesh->GetName(), FString(TEXT("SM_Asset")));
		// The x range of -1 to 1 m becomes -25 to 25 cm after the scale of 0.25, and the 2 m
		// height becomes 50 cm. A root transform left out or baked twice would give another size.
		BackendExpectBox(FTeskuStageGeometry::DescriptionBounds(Entries[0].Mesh), FBox(FVector(-25, -25, 0), FVector(25, 25, 50)));
		EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Entries[0].Mesh), 12);
		EXPECT_TRUE(Warnings.IsEmpty()) << (Warnings.Num() ? Warnings[0].ToUtf8() : std::string());
		EXPECT_TRUE(Log.Contains(TEXT("-> root-only"))) << "the root's own transform fits as well as the mesh parent's";
		EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Stage import: %s -> %s (12 triangles, 1 slots)"), *FPaths::GetCleanFilename(Path), *Entries[0].Mesh->GetPathName())));
		EXPECT_EQ(ActorCount(World), Actors) << "the importer's scene actor is gone";
		// A depth of zero means that the allocator scopes opened during the import were closed
		// again. A scope left open would send later allocations to the wrong allocator.
		EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
		EXPECT_EQ(UE::Testing::UsdUnbalancedDeactivations(), 0);
		EXPECT_EQ(UE::Testing::UsdOpensOutsideAllocator(), 0);
		TArray<uint8> After;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(After, *Path));
		EXPECT_EQ(After, Before) << "the package is never written";
		const UE::FUsdStage Fresh = Open(Path);
		FScopedUsdAllocs Allocs;
		pxr::TfToken Kind;
		EXPECT_FALSE(pxr::UsdModelAPI(Fresh->GetDefaultPrim()).GetKind(&Kind)) << "the kind change lived in the session layer";
	}
}

TEST_F(FStageImportBackendTest, AYUpCentimetreMugIsTenCentimetresAlongZ)
{
	// The handle lies within the body's height, 3 to 7 against 0 to 10, so the expected Z range
	// comes from the body alone. The header is Y-up in centimetres, so the stage's Y must become
	// the engine's Z without a factor of 100.
	const FString Path = WritePackage(BackendStage("def Xform \"World\"\n{\n    def Xform \"Mug\"\n    {\n" +
		StageImportBoxMesh("Body", -4, 0, -4, 4, 10, 4) + StageImportBoxMesh("Handle", 4, 3, -1, 6, 7, 1) + "    }\n}\n", "upAxis = \"Y\"\n    metersPerUnit = 0.01"));
	auto Result = Run(Path);
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	ASSERT_EQ(Result.GetValue().Num(), 1);
	const FBox Box = FTeskuStageGeometry::DescriptionBounds(Result.GetValue()[0].Mesh);
	EXPECT_NEAR(Box.Min.Z, 0.0, 1e-3);
	EXPECT_NEAR(Box.Max.Z, 10.0, 1e-3);
	EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Result.GetValue()[0].Mesh), 24) << "both meshes collapse into one";
}

TEST_F(FStageImportBackendTest, ARootTransformSplitOverSeveralOpsIsBakedWhole)
{
	// The three ops together make up the root's transform. Baking just one of them, or taking them
	// in another order, changes the result.
	const FString Path = WritePackage(BackendStage(R"(def Xform "World"
{
    double3 xformOp:translate = (0, 0, 1)
    double xformOp:rotateZ = 90
    float3 xformOp:scale = (2, 1, 3)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateZ", "xformOp:scale"]
)" + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1) + "}\n"));
	auto Result = Run(Path);
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	// Scaled (2, 1, 3) first, then turned about Z, then lifted 1 m: 1 m along X, 2 m along Y, from 1 m to 4 m up.
	const FBox Box = FTeskuStageGeometry::DescriptionBounds(Result.GetValue()[0].Mesh);
	// Sizes are compared for X and Y, and corners for Z, where the 1 m lift has to show. If the
	// scale were applied after the turn, X would measure 200 and Y 100.
	EXPECT_NEAR(Box.GetSize().X, 100.0, 1e-3);
	EXPECT_NEAR(Box.GetSize().Y, 200.0, 1e-3);
	EXPECT_NEAR(Box.Min.Z, 100.0, 1e-3);
	EXPECT_NEAR(Box.Max.Z, 400.0, 1e-3);
}

TEST_F(FStageImportBackendTest, AModelKindWarnsAndItsMeshesMerge)
{
	const FString Path = WritePackage(BackendStage(R"(def Xform "World" (
    kind = "model"
)
{
    def Xform "Seat"
    {
)" + StageImportBoxMesh("Mesh", 0, 0, 0.4, 0.5, 0.5, 0.5) + R"(    }
    def Xform "Leg"
    {
)" + StageImportBoxMesh("Mesh", 0, 0, 0, 0.1, 0.1, 0.4) + R"(    }
}
)"));
	FLogCapture Log;
	// The root kind is passed in by the caller, and "model" leads to the path where the importer's
	// separate meshes are merged afterwards.
	auto Result = Run(Path, TEXT("model"));
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	ASSERT_EQ(Result.GetValue().Num(), 1);
	EXPECT_TRUE(Result.GetValue()[0].Name.IsEmpty());
	EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Result.GetValue()[0].Mesh), 24);
	// Seat covers z 40 to 50 and Leg 0 to 40, so the merged box reaches from 0 to 50. The y range
	// is negative because the stage's Y is turned round.
	BackendExpectBox(FTeskuStageGeometry::DescriptionBounds(Result.GetValue()[0].Mesh), FBox(FVector(0, -50, 0), FVector(50, 0, 50)));
	// At least one warning is asked for, not exactly one, because just the text and position of
	// the first are fixed here.
	ASSERT_GE(Warnings.Num(), 1);
	EXPECT_EQ(Warnings[0], FString(TEXT("Root prim kind is 'model'; the package will not collapse into a single Static Mesh.")));
	EXPECT_TRUE(Log.Contains(TEXT("(2 parts merged, 24 triangles, 1 slots)")));
}

TEST_F(FStageImportBackendTest, KeptPartsOfAOneMeshPackageAreASingleMesh)
{
	const FString Path = WritePackage(BackendStage("def Xform \"World\"\n{\n" + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1) + "}\n"));
	// Keeping parts is asked for, but with a single mesh there is nothing to keep apart. The
	// result has to look like a plain import: no name and no kept-part mark.
	auto Result = Run(Path, FString(), true);
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	ASSERT_EQ(Result.GetValue().Num(), 1);
	EXPECT_TRUE(Result.GetValue()[0].Name.IsEmpty());
	EXPECT_FALSE(Result.GetValue()[0].bKeptPart);
}

TEST_F(FStageImportBackendTest, MeshesWithoutSlotsGetOneReRunWithMaterials)
{
	const FString Path = WritePackage(Crate());
	// Makes the importer under test give slots on a run with materials and none on a run without,
	// which sets off the second run.
	UE::Testing::SetUsdImportSlotsOnlyWithMaterials(true);
	const int32 RunsBefore = UE::Testing::UsdImportRunCount();
	auto Result = Run(Path);
	// The switch is global, so it is put back before the first ASSERT. A failing ASSERT leaves the
	// test at once and would otherwise carry the setting into later tests.
	UE::Testing::SetUsdImportSlotsOnlyWithMaterials(false);
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	// One run without materials finds no slots and one run with them follows. A third would mean
	// the retry is repeated.
	EXPECT_EQ(UE::Testing::UsdImportRunCount() - RunsBefore, 2);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("No material slots without material import; re-ran with materials (the generated USD material instances are discarded).")}));
	ASSERT_EQ(Result.GetValue().Num(), 1);
	EXPECT_EQ(Result.GetValue()[0].Mesh->GetStaticMaterials().Num(), 1) << "slots from the second run";
}

TEST_F(FStageImportBackendTest, AnAssemblyGivesEntityMeshesInEntitySpace)
{
	const FString Path = WritePackage(BackendStage(R"(def Xform "World" (
    kind = "assembly"
)
{
    def Xform "Table"
    {
)" + StageImportTranslate(1, 0, 0) + StageImportBoxMesh("Top", 0, 0, 0.7, 0.8, 0.4, 0.75) + StageImportBoxMesh("Leg", 0, 0, 0, 0.05, 0.05, 0.7) + R"(    }
    def Xform "Chair"
    {
)" + StageImportTranslate(0, 1, 0) + StageImportBoxMesh("Mesh", 0, 0, 0, 0.4, 0.4, 0.9) + R"(    }
}
)"));
	// The kind "assembly" makes each child with a mesh an entity of its own, so the result has two
	// entries where a plain import gives one.
	auto Result = Run(Path, TEXT("assembly"));
	ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
	const TArray<FTeskuStagedMesh>& Entries = Result.GetValue();
	ASSERT_EQ(Entries.Num(), 2);
	EXPECT_EQ(Entries[0].Name, FString(TEXT("Table")));
	EXPECT_EQ(Entries[0].PrimPath, FString(TEXT("/World/Table")));
	EXPECT_TRUE(Entries[0].Transform.Equals(FTransform(FVector(100, 0, 0)), 1e-6));
	// Top and Leg, 12 triangles each, collapse into the one mesh of their entity.
	EXPECT_EQ(FTeskuStageGeometry::DescriptionTriangles(Entries[0].Mesh), 24);
	EXPECT_EQ(Entries[1].Name, FString(TEXT("Chair")));
	// The chair's 1 m along Y becomes -100 cm and stays in the transform. Its mesh keeps its own
	// space, y -40 to 0, as the box after it shows.
	EXPECT_TRUE(Entries[1].Transform.Equals(FTransform(FVector(0, -100, 0)), 1e-6));
	BackendExpectBox(FTeskuStageGeometry::DescriptionBounds(Entries[1].Mesh), FBox(FVector(0, -40, 0), FVector(40, 0, 90)));
}

TEST_F(FStageImportBackendTest, ErrorsComeInTheirOrderWithTheirCodes)
{
	const FString Missing = Project / TEXT("nowhere/missing.usdz");
	struct FCase
	{
		const TCHAR* Name;
		FString Path;
		const TCHAR* Code;
		FString Message;
	};
	// The first line is a proper usda header, so this file fails while its content is parsed and
	// not for a missing signature.
	UsdTestWriter::WriteFile((Project / TEXT("garbage.usda")).ToUtf8(), "#usda 1.0\nthis is { not a layer");
	UsdTestWriter::WriteFile((Project / TEXT("random.usdz")).ToUtf8(), std::string(300, '\x7f'));
	// An "over" without a definition beneath it and a "class" are both no defined prims, so the
	// layer opens but offers no root to import.
	const FString NoRoot = WritePackage("#usda 1.0\nover \"Ghost\"\n{\n}\nclass \"Template\"\n{\n}\n", EUsdFixtureForm::Text, TEXT("noroot"));
	const FString NoMesh = WritePackage(BackendStage("def Xform \"World\"\n{\n}\n"), EUsdFixtureForm::Text, TEXT("nomesh"));
	// The mesh exists but is invisible, and the importer skips it, so the outcome is the same as
	// for a package without a mesh.
	const FString Hidden = WritePackage(BackendStage("def Xform \"World\"\n{\n" + StageImportBoxMesh("Box", 0, 0, 0, 1, 1, 1, "    token visibility = \"invisible\"\n") + "}\n"),
		EUsdFixtureForm::Text, TEXT("hidden"));
	// The cases follow the order of the checks: the file exists, the stage opens, there is a root
	// prim, the importer makes a mesh. The missing path goes into the message as it was given,
	// with its "nowhere/.." still in it.
	const FCase Cases[] = {
		{TEXT("missing"), TEXT("nowhere/../nowhere/missing.usdz"), TEXT("invalid_params"), TEXT("USD package not found: nowhere/../nowhere/missing.usdz")},
		{TEXT("empty path"), FString(), TEXT("invalid_params"), TEXT("USD package not found: ")},
		{TEXT("garbage text"), Project / TEXT("garbage.usda"), TEXT("usd_open_failed"), TEXT("Could not open the USD stage: ") + (Project / TEXT("garbage.usda"))},
		{TEXT("random bytes"), Project / TEXT("random.usdz"), TEXT("usd_open_failed"), TEXT("Could not open the USD stage: ") + (Project / TEXT("random.usdz"))},
		{TEXT("no root"), NoRoot, TEXT("usd_empty"), TEXT("The USD package has no root prim.")},
		{TEXT("no mesh"), NoMesh, TEXT("usd_no_mesh"), TEXT("The USD importer produced no Static Mesh.")},
		{TEXT("only a hidden mesh"), Hidden, TEXT("usd_no_mesh"), TEXT("The USD importer produced no Static Mesh.")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		const int32 RunsBefore = UE::Testing::UsdImportRunCount();
		// The default prim path is left empty, so the root has to be found from the stage itself.
		auto Result = FTeskuStageImportBackend::ImportInWorld(World, Case.Path, FString(), FString(), TEXT("/Game/_Staging/Errors"), TEXT("SM_X"), Warnings, false);
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(Case.Code));
		EXPECT_EQ(Result.GetError().Message, Case.Message);
		// A missing mesh shows up after the importer has run. The other failures must be caught
		// before it, so the run count may not change for them.
		if (FString(Case.Code) != TEXT("usd_no_mesh"))
		{
			EXPECT_EQ(UE::Testing::UsdImportRunCount(), RunsBefore) << "the importer never ran";
		}
	}
	EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
}

TEST_F(FStageImportBackendTest, AMeshOfLinesOnlyMakesNoStaticMesh)
{
	// A face with two points makes no triangle, so a Mesh prim is present and yet there is nothing
	// to build a Static Mesh from. The kind "model" sends it down the merging path.
	const FString Path = WritePackage(BackendStage(R"(def Xform "World" (
    kind = "model"
)
{
    def Mesh "Line"
    {
        int[] faceVertexCounts = [2]
        int[] faceVertexIndices = [0, 1]
        point3f[] points = [(0, 0, 0), (1, 0, 0)]
    }
}
)"));
	auto Result = Run(Path, TEXT("model"));
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(TEXT("usd_no_mesh")));
}

TEST_F(FStageImportBackendTest, TheEditorAndItsWorldAreCheckedBeforeThePackage)
{
	// The package is missing on purpose. An error about the editor or its world then proves that
	// the check came before the package was looked for.
	const FString Missing = TEXT("nowhere/missing.usdz");
	FTeskuUsdAssetInfo Info;
	// An ASSERT in a lambda returns from the lambda alone, so the remaining steps still run after
	// a failed one.
	auto Check = [&](const TCHAR* Code, const FString& Message)
	{
		auto Result = FTeskuStageImportBackend::Import(Missing, Info, TEXT("/Game/_Staging/Editor"), TEXT("SM_X"), Warnings, false);
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(Code));
		EXPECT_EQ(Result.GetError().Message, Message);
	};
	{
		SCOPED_TRACE("not booted");
		Check(TEXT("internal_error"), TEXT("The USD import needs the editor."));
	}
	{
		SCOPED_TRACE("commandlet");
		// A commandlet boot must be refused in the same way as no boot at all, so having booted is
		// not enough.
		UE::Editor::Boot(EEditorBootMode::Commandlet);
		Check(TEXT("internal_error"), TEXT("The USD import needs the editor."));
	}
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	{
		SCOPED_TRACE("editor");
		// With an editor and a world in place, the call gets as far as the package and reports
		// that it is missing.
		Check(TEXT("invalid_params"), TEXT("USD package not found: nowhere/missing.usdz"));
	}
	{
		SCOPED_TRACE("no editor world");
		// Taking the world away while the editor stays up singles out the world check, with the
		// package still missing behind it.
		GEditor->SetEditorWorld(nullptr);
		Check(TEXT("internal_error"), TEXT("No editor world to import into."));
	}
	UE::Editor::Shutdown();
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FStageImportBackendTest, TheEditorWorldGetsNoActorAndCollisionKeepsItsEarlierValue)
{
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* EditorWorld = GEditor->GetEditorWorldContext().World();
	ASSERT_NE(EditorWorld, nullptr);
	const int32 ActorsBefore = ActorCount(EditorWorld);
	IConsoleVariable* Collision = IConsoleManager::Get().FindConsoleVariable(TEXT("USD.EnableCollision"));
	ASSERT_NE(Collision, nullptr);
	// The variable is global to the process, so its first value is remembered here and put back
	// after the loops.
	const bool bDefault = Collision->GetBool();
	const FString Good = WritePackage(Crate(), EUsdFixtureForm::Text, TEXT("crate"));
	const FString NoMesh = WritePackage(BackendStage("def Xform \"World\"\n{\n}\n"), EUsdFixtureForm::Text, TEXT("nomesh"));
	FTeskuUsdAssetInfo Info;
	Info.DefaultPrimPath = TEXT("/World");
	// Both starting values are tried, because an import that simply switched collision off at its
	// end would pass with false and fail with true.
	for (const bool bBefore : {false, true})
	{
		// One package succeeds and one fails for want of a mesh, so the earlier value must come
		// back on both ways out.
		for (const FString& Path : {Good, NoMesh})
		{
			SCOPED_TRACE((FString::Printf(TEXT("collision %d, "), bBefore) + FPaths::GetCleanFilename(Path)).ToUtf8());
			Collision->Set(bBefore, ECVF_SetByCode);
			const int32 RunsBefore = UE::Testing::UsdImportRunCount();
			auto Result = FTeskuStageImportBackend::Import(Path, Info, FString::Printf(TEXT("/Game/_Staging/E%d"), Staging++), TEXT("SM_Crate"), Warnings, false);
			// Shows that the importer really ran. Without a run, the unchanged collision value
			// would prove nothing.
			EXPECT_GT(UE::Testing::UsdImportRunCount(), RunsBefore);
			EXPECT_EQ(Collision->GetBool(), bBefore);
			if (Path == Good)
			{
				ASSERT_TRUE(Result.HasValue()) << Result.GetError().Message.ToUtf8();
				ASSERT_EQ(Result.GetValue().Num(), 1);
				EXPECT_NE(Result.GetValue()[0].Mesh->GetBodySetup(), nullptr) << "collision is on while the importer runs";
			}
			else
			{
				ASSERT_TRUE(Result.HasError());
				EXPECT_EQ(Result.GetError().EnvelopeCode(), FString(TEXT("usd_no_mesh")));
			}
		}
	}
	// Counted after four imports, two of which failed, so a scene actor left behind by either
	// outcome would show.
	EXPECT_EQ(ActorCount(EditorWorld), ActorsBefore) << "the importer's scene actor is removed";
	Collision->Set(bDefault, ECVF_SetByCode);
	UE::Editor::Shutdown();
}
