// The import of a service package: its steps and frames, the staging folder gone, the assets saved
// with their record, the rules that reuse, rename or update in place, the checked import root, and
// the build settings of the final meshes.
#include "ImportUsdzTestSupport.h"

#include "EditorAssetSubsystem.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Import/TeskuImportPipeline.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "PhysicsEngine/BodySetup.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/SlowTaskTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <filesystem>

namespace
{
	// The frames of an import that saves and reuses nothing, joined the way LastFrames joins them.
	const char* const UsdzFullFrames = "Reading the USD package | Importing geometry | Building materials | Moving into place | Building the mesh | "
									   "Building collision and physics | Writing metadata | Saving assets | Placing in the level";

	std::filesystem::file_time_type UsdzWritten(const FTempFolder& Project, const char* Relative)
	{
		std::error_code Ignored;
		// With the error code passed in, a missing file gives the smallest file time instead of an
		// exception.
		return std::filesystem::last_write_time(Project.Std() / "Content" / Relative, Ignored);
	}
}

TEST_F(FImportUsdzTest, AFirstImportRunsEveryStepAndLeavesItsAssetsOnDisk)
{
	const FString Path = BoxPackage(TEXT("model"), "Mug", 20.0);
	auto Imported = Import(Path, Options(TEXT("mug-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	const FTeskuImportResult& Result = Imported.GetValue();
	EXPECT_EQ(Utf8(Result.AssetPath), "/Game/Tesku/P/Mug/SM_Mug.SM_Mug");
	EXPECT_EQ(Utf8(Result.PackageFolder), "/Game/Tesku/P/Mug");
	EXPECT_EQ(Utf8(Result.DisplayName), "Mug");
	// Six faces of four corners make two triangles each.
	EXPECT_EQ(Result.Triangles, 12);
	// The package's unit is 0.01 m, so 20 units are 0.2 m.
	EXPECT_TRUE(Result.DimensionsM.Equals(FVector(0.2, 0.2, 0.2), 1e-6));
	EXPECT_FALSE(Result.bReusedExisting);
	EXPECT_EQ(LastFrames(), UsdzFullFrames);
	const TArray<FSlowTaskRecord> Records = FSlowTaskTesting::GetRecords();
	ASSERT_FALSE(Records.IsEmpty());
	// Work is not counted in frames: the nine frames share 11 units, so some weigh more than one.
	// The completed work must reach the same number, or the bar would end before it is full.
	EXPECT_FLOAT_EQ(Records[0].AmountOfWork, 11.0f);
	EXPECT_FLOAT_EQ(Records[0].CompletedWork, 11.0f);
	EXPECT_EQ(Utf8(Records[0].DefaultMessage.ToString()), "Importing model.usdz");
	EXPECT_FALSE(AnyStaging());
	EXPECT_TRUE(Log->Contains(TEXT("Imported model.usdz -> /Game/Tesku/P/Mug/SM_Mug.SM_Mug (1 mesh(es), 12 triangles, nanite off, 1 slots)")));

	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Mug/SM_Mug.SM_Mug"));
	ASSERT_NE(Mesh, nullptr);
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
	// A new session finds everything on disk, the record included.
	Restart();
	UStaticMesh* Loaded = Cast<UStaticMesh>(UEditorAssetSubsystem::Get()->LoadAsset(TEXT("/Game/Tesku/P/Mug/SM_Mug")));
	ASSERT_NE(Loaded, nullptr);
	const UTeskuAssetUserData* Record = Loaded->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Utf8(Record->AssetId), "mug-1");
	EXPECT_EQ(Utf8(Record->ProjectName), "P");
	EXPECT_FALSE(Record->Lineage.SourceSha256.IsEmpty());
	ASSERT_NE(Loaded->GetMaterial(0), nullptr);
	// The box has no material of its own, yet its one slot still gets a material instance in the
	// asset's folder.
	EXPECT_EQ(Utf8(Loaded->GetMaterial(0)->GetPathName()), "/Game/Tesku/P/Mug/MI_Mug_slot0.MI_Mug_slot0");
	// A package without colliders gets one hull over its corners.
	ASSERT_NE(Loaded->GetBodySetup(), nullptr);
	ASSERT_EQ(Loaded->GetBodySetup()->AggGeom.ConvexElems.Num(), 1);
	EXPECT_EQ(Loaded->GetBodySetup()->AggGeom.ConvexElems[0].VertexData.Num(), 8);
	// After the restart the id can only be found through what was saved.
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("mug-1"))), "/Game/Tesku/P/Mug/SM_Mug.SM_Mug");
}

TEST_F(FImportUsdzTest, WithoutSavingTheAssetsStayDirty)
{
	FTeskuImportOptions Unsaved = Options(TEXT("mug-1"));
	Unsaved.bSave = false;
	auto Imported = Import(BoxPackage(TEXT("model"), "Mug", 20.0), Unsaved);
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	// Without saving, the frame is left out altogether, not shown and skipped.
	EXPECT_EQ(LastFrames().find("Saving assets"), std::string::npos);
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Mug/SM_Mug.SM_Mug"));
	ASSERT_NE(Mesh, nullptr);
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	for (const TCHAR* Asset : {TEXT("/Game/Tesku/P/Mug/MI_Mug_slot0.MI_Mug_slot0")})
	{
		UObject* Made = StaticFindObject(nullptr, nullptr, Asset);
		ASSERT_NE(Made, nullptr) << Utf8(Asset);
		EXPECT_TRUE(Made->GetPackage()->IsDirty()) << Utf8(Asset);
	}
	EXPECT_FALSE(AnyStaging());
}

TEST_F(FImportUsdzTest, APackageThatCannotBeImportedLeavesNothing)
{
	const FString Broken = Project / TEXT("Downloads/broken.usdz");
	// This file is no package at all, so it already fails while being read.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a package"), *Broken));
	auto Unreadable = Import(Broken, Options(TEXT("broken-1")));
	ASSERT_TRUE(Unreadable.HasError());
	// This one is a valid package without a mesh, so it fails later, with a code of its own.
	const FString NoMesh = Package(TEXT("empty"), "#usda 1.0\n(\n    defaultPrim = \"Mug\"\n)\ndef Xform \"Mug\"\n{\n}\n");
	auto Empty = Import(NoMesh, Options(TEXT("empty-1")));
	ASSERT_TRUE(Empty.HasError());
	EXPECT_EQ(Utf8(Empty.GetError().Code), "usd_no_mesh");
	EXPECT_FALSE(AnyStaging());
	EXPECT_FALSE(UEditorAssetSubsystem::Get()->DoesDirectoryExist(TEXT("/Game/Tesku/P/Mug")));
	std::error_code Ignored;
	// The project folder itself must be missing too, not merely empty.
	EXPECT_FALSE(std::filesystem::exists(Project.Std() / "Content" / "Tesku" / "P", Ignored));
}

TEST_F(FImportUsdzTest, AnImportRootOutsideAWritableFolderIsRefusedBeforeAnythingIsMade)
{
	const FString Path = BoxPackage(TEXT("model"), "Mug", 20.0);
	// The roots cover the engine and temporary mounts, a step to the parent folder, a drive path,
	// an empty segment, a missing leading slash, and characters that are not allowed in a name.
	for (const TCHAR* Root : {TEXT("/Engine/Tesku"), TEXT("/Temp/Tesku"), TEXT("/Game/../Tesku"), TEXT("C:/Tesku"), TEXT("/Game//Tesku"), TEXT("Game/Tesku"),
			 TEXT("/Game/Tes ku?")})
	{
		FTeskuImportOptions Bad = Options(TEXT("mug-1"));
		Bad.ContentRoot = Root;
		auto Imported = Import(Path, Bad);
		ASSERT_TRUE(Imported.HasError()) << Utf8(Root);
		EXPECT_EQ(Utf8(Imported.GetError().Code), "invalid_params") << Utf8(Root);
		// Import clears the records before each run, so an empty list shows that the refusal came
		// before the progress task started.
		EXPECT_TRUE(FSlowTaskTesting::GetRecords().IsEmpty()) << Utf8(Root);
	}
	EXPECT_FALSE(AnyStaging());
	// A trailing slash is only trimmed.
	FTeskuImportOptions Good = Options(TEXT("mug-1"));
	Good.ContentRoot = TEXT("/Game/Imports/");
	auto Imported = Import(Path, Good);
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	EXPECT_EQ(Utf8(Imported.GetValue().AssetPath), "/Game/Imports/P/Mug/SM_Mug.SM_Mug");
}

TEST_F(FImportUsdzTest, TheRulesReuseRenameOrBuildAnew)
{
	const FString Mug = BoxPackage(TEXT("model"), "Mug", 20.0);
	auto First = Import(Mug, Options(TEXT("mug-1")));
	ASSERT_TRUE(First.HasValue()) << Utf8(First.GetError().Message);
	// Kept to compare after the second import: an unchanged time shows that the file was not
	// written again.
	const auto Written = UsdzWritten(Project, "Tesku/P/Mug/SM_Mug.uasset");

	// The same asset again: reused as it is, nothing rebuilt or written.
	auto Again = Import(Mug, Options(TEXT("mug-1")));
	ASSERT_TRUE(Again.HasValue());
	EXPECT_TRUE(Again.GetValue().bReusedExisting);
	// Only two frames: the choice to reuse falls right after the package is read.
	EXPECT_EQ(LastFrames(), "Reading the USD package | Reusing the imported asset");
	EXPECT_EQ(Utf8(Again.GetValue().AssetPath), "/Game/Tesku/P/Mug/SM_Mug.SM_Mug");
	EXPECT_TRUE(UsdzWritten(Project, "Tesku/P/Mug/SM_Mug.uasset") == Written);

	// Another asset called Mug: a folder of its own, then the next one. (Same geometry would make it
	// a look of the first, so the merge is off here.)
	FTeskuImportOptions Other = Options(TEXT("mug-2"));
	Other.bMergeAsLook = false;
	auto Second = Import(Mug, Other);
	ASSERT_TRUE(Second.HasValue());
	// The number goes on both the folder and the mesh, so the asset's name and its folder still
	// agree.
	EXPECT_EQ(Utf8(Second.GetValue().AssetPath), "/Game/Tesku/P/Mug_2/SM_Mug_2.SM_Mug_2");
	EXPECT_EQ(Utf8(Second.GetValue().RenamedFrom), "Mug");
	EXPECT_TRUE(Second.GetValue().Warnings.Contains(TEXT("Mug is the name of another Tesku asset here; imported as Mug_2.")));
	// Mug_2 is taken by now, so the search for a free name has to go one further.
	Other.AssetId = TEXT("mug-3");
	auto Third = Import(Mug, Other);
	ASSERT_TRUE(Third.HasValue());
	EXPECT_EQ(Utf8(Third.GetValue().AssetPath), "/Game/Tesku/P/Mug_3/SM_Mug_3.SM_Mug_3");

	// Without an id the name decides: the first Mug is reused.
	auto Anonymous = Import(Mug, Options(TEXT("")));
	ASSERT_TRUE(Anonymous.HasValue());
	EXPECT_TRUE(Anonymous.GetValue().bReusedExisting);
	EXPECT_EQ(Utf8(Anonymous.GetValue().AssetPath), "/Game/Tesku/P/Mug/SM_Mug.SM_Mug");
	// Reusing by name is no rename, so nothing is reported here although three assets were made
	// from the name Mug.
	EXPECT_TRUE(Anonymous.GetValue().RenamedFrom.IsEmpty());
}

TEST_F(FImportUsdzTest, AnEarlyCopyElsewhereIsNotReusedForAMintedPackage)
{
	// Early copies are boxes, minted packages triangles with an enrichment: never the same shape.
	auto Minted = [this](const TCHAR* Stem, const char* Name) {
		// The enrichment in the root's custom data is what BoxPackage does not write; an import of
		// this package reports bMinted.
		return Package(Stem, std::string("#usda 1.0\n(\n    defaultPrim = \"") + Name + "\"\n    metersPerUnit = 0.01\n)\ndef Xform \"" + Name +
			"\" (\n    customData = {\n        dictionary quorvane = {\n            dictionary enrichment = {\n                string display_name = \"" + Name +
			"\"\n            }\n        }\n    }\n)\n{\n    def Mesh \"Body\"\n    {\n        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n"
			"        point3f[] points = [(0, 0, 0), (20, 0, 0), (0, 20, 0)]\n    }\n}\n");
	};
	// The early copy lies in another project's folder, so only the id finds it.
	FTeskuImportOptions InQ = Options(TEXT("lamp-1"));
	InQ.ProjectName = TEXT("Q");
	ASSERT_TRUE(Import(BoxPackage(TEXT("early"), "Lamp", 20.0), InQ).HasValue());
	auto Fresh = Import(Minted(TEXT("minted"), "Lamp"), Options(TEXT("lamp-1")));
	ASSERT_TRUE(Fresh.HasValue()) << Utf8(Fresh.GetError().Message);
	// The id matches the copy in project Q, but a minted package is not served by an early copy,
	// so it is built anew in its own project P.
	EXPECT_FALSE(Fresh.GetValue().bReusedExisting);
	EXPECT_TRUE(Fresh.GetValue().bMinted);
	EXPECT_EQ(Utf8(Fresh.GetValue().AssetPath), "/Game/Tesku/P/Lamp/SM_Lamp.SM_Lamp");

	// The other way round: a minted import found by id serves an early copy.
	InQ.AssetId = TEXT("shade-1");
	// The same triangle as the minted lamp: without this it would become a look of that lamp.
	InQ.bMergeAsLook = false;
	ASSERT_TRUE(Import(Minted(TEXT("shade"), "Shade"), InQ).HasValue());
	auto Reused = Import(BoxPackage(TEXT("shade-early"), "Shade", 20.0), Options(TEXT("shade-1")));
	ASSERT_TRUE(Reused.HasValue());
	EXPECT_TRUE(Reused.GetValue().bReusedExisting);
	// The options name project P, yet the result lies in Q: the id led to the existing asset,
	// which stays where it is.
	EXPECT_EQ(Utf8(Reused.GetValue().PackageFolder), "/Game/Tesku/Q/Shade");
	EXPECT_TRUE(Reused.GetValue().bMinted) << "as the reused mesh's record says";
}

TEST_F(FImportUsdzTest, AReimportUpdatesTheMeshInPlace)
{
	auto Crate = Import(BoxPackage(TEXT("crate"), "Crate", 50.0), Options(TEXT("crate-1")));
	ASSERT_TRUE(Crate.HasValue()) << Utf8(Crate.GetError().Message);
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Crate/SM_Crate.SM_Crate"));
	ASSERT_NE(Mesh, nullptr);
	// The record is changed by hand with a look and an origin that the next package does not
	// bring, to see that the re-import keeps them.
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	FTeskuLook Look;
	Look.Name = TEXT("Red");
	Record->Looks.Add(Look);
	Record->Lineage.Origin = TEXT("create");
	AStaticMeshActor* Placed = Place(Mesh, TEXT("Crate"));
	ASSERT_NEAR(Placed->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 50.0, 0.01);
	// Drops the first import's log lines, so that the search further down sees only those of the
	// re-import.
	Log->Clear();

	// Built without the Options helper and so without a project name: the P expected in the record
	// below can only be the one it already had.
	FTeskuImportOptions Reimport;
	Reimport.bReimportExisting = true;
	Reimport.AssetId = TEXT("crate-1");
	Reimport.bSpawn = false;
	// The new package has another name and size. The id alone leads to the crate, which keeps its
	// name and path.
	auto Box = Import(BoxPackage(TEXT("box"), "Box", 30.0), Reimport);
	ASSERT_TRUE(Box.HasValue()) << Utf8(Box.GetError().Message);
	EXPECT_TRUE(Box.GetValue().bUpdatedInPlace);
	EXPECT_EQ(Utf8(Box.GetValue().AssetPath), "/Game/Tesku/P/Crate/SM_Crate.SM_Crate");
	// It must be the same object, not a new one at the same path, because placed actors point to
	// it.
	EXPECT_EQ(FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Crate/SM_Crate.SM_Crate")), Mesh);
	EXPECT_NEAR(Mesh->GetBoundingBox().GetSize().X, 30.0, 0.01);
	EXPECT_EQ(Placed->GetStaticMeshComponent()->GetStaticMesh(), Mesh);
	EXPECT_NEAR(Placed->GetStaticMeshComponent()->Bounds.GetBox().GetSize().X, 30.0, 0.01) << "the placed actor shows the new version at once";
	EXPECT_EQ(Mesh->GetAssetUserData<UTeskuAssetUserData>(), Record);
	EXPECT_EQ(Record->Looks.Num(), 1);
	EXPECT_EQ(Utf8(Record->ProjectName), "P");
	EXPECT_EQ(Utf8(Record->Lineage.Origin), "create");
	EXPECT_FALSE(AnyStaging());
	bool bLogged = false;
	for (const FCapturedLogLine& Line : Log->GetLines()) { bLogged |= Line.Message.StartsWith(TEXT("Imported box.usdz -> ")) && Line.Message.EndsWith(TEXT(", updated in place)")); }
	EXPECT_TRUE(bLogged);

	// The id still matches the crate, but a target that is named outright wins: when it does not
	// exist the import fails and does not fall back to the id.
	FTeskuImportOptions Missing = Reimport;
	Missing.ReimportTarget = TEXT("/Game/Tesku/P/Nothing/SM_Nothing.SM_Nothing");
	auto NoTarget = Import(BoxPackage(TEXT("box2"), "Box", 30.0), Missing);
	ASSERT_TRUE(NoTarget.HasError());
	EXPECT_EQ(Utf8(NoTarget.GetError().Message), "No Static Mesh at /Game/Tesku/P/Nothing/SM_Nothing.SM_Nothing to re-import into.");
}

TEST_F(FImportUsdzTest, TheBuildSettingsFollowTheProjectAndTheMeshesSize)
{
	// The tests change the default object itself. TearDown makes it anew, which also covers a test
	// that stops before it has set a value back.
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	// Boxes of one topology would become looks of one another.
	auto Options = [](const TCHAR* AssetId) {
		FTeskuImportOptions Options = FImportUsdzTest::Options(AssetId);
		Options.bMergeAsLook = false;
		return Options;
	};
	struct FCase
	{
		double SideCm;
		int32 Lightmap;
	};
	int32 Index = 0;
	// The longest side picks the lightmap size: 64 below 100 cm, 128 from 100 and 256 from 400.
	// The cases sit on both sides of each limit, and the other two sides stay at 10 so that they
	// have no say.
	for (const FCase& Case : {FCase{99.0, 64}, FCase{100.0, 128}, FCase{399.0, 128}, FCase{400.0, 256}})
	{
		const FString Stem = FString::Printf(TEXT("side%d"), Index++);
		auto Imported = Import(BoxPackage(*Stem, "Slab", Case.SideCm, 10.0, 10.0), Options(*Stem));
		ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
		// All these packages are called Slab but have different ids, so later ones are renamed;
		// the path has to come from the result.
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Imported.GetValue().AssetPath);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_EQ(Mesh->GetLightMapResolution(), Case.Lightmap) << Case.SideCm;
		EXPECT_EQ(Mesh->GetLightMapCoordinateIndex(), 1);
		EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.MinLightmapResolution, Case.Lightmap);
		EXPECT_FALSE(Mesh->GetSourceModel(0).BuildSettings.bRecomputeNormals);
		EXPECT_FALSE(Imported.GetValue().bNanite);
	}

	// The root's scale is baked into the geometry: a 120 x 80 x 100 box at half scale is 60 cm at most, below 100.
	const std::string HalfScale = "    double3 xformOp:scale = (0.5, 0.5, 0.5)\n    uniform token[] xformOpOrder = [\"xformOp:scale\"]\n";
	// Halved, the sides are 60, 40 and 50 cm. Unscaled, the 120 would have picked 128 instead of
	// 64.
	auto Scaled = Import(BoxPackage(TEXT("scaled"), "Scaled", 120.0, 80.0, 100.0, HalfScale), Options(TEXT("scaled-1")));
	ASSERT_TRUE(Scaled.HasValue()) << Utf8(Scaled.GetError().Message);
	UStaticMesh* ScaledMesh = FindObject<UStaticMesh>(nullptr, *Scaled.GetValue().AssetPath);
	ASSERT_NE(ScaledMesh, nullptr);
	EXPECT_NEAR(ScaledMesh->GetBoundingBox().GetSize().GetMax(), 60.0, 0.01);
	EXPECT_EQ(ScaledMesh->GetLightMapResolution(), 64) << "the first import reads the built size";
	EXPECT_EQ(ScaledMesh->GetSourceModel(0).BuildSettings.MinLightmapResolution, 64);

	// A point no face uses is in the description's box but not in the built one: the built size decides, and the
	// mesh is built once more for it. Otherwise the step builds once after the stage importer's build.
	struct FUnusedPointCase
	{
		const char* Stem;
		const char* ExtraPoint;
		int32 Lightmap;
		int32 Builds;
	};
	// The quad is 99 cm long in both boxes, so 64 is right at once and two builds are enough. The
	// unused point at 600 makes the description's box ask for 256, while the built mesh is still
	// 99 cm long, so a third build brings it to 64. The point at 60 leaves 99 as the longest side,
	// so the first choice holds and no extra build is needed.
	for (const FUnusedPointCase& Case : {FUnusedPointCase{"quad", "", 64, 2}, FUnusedPointCase{"unused", ", (0, 0, 600)", 64, 3},
			 FUnusedPointCase{"near", ", (0, 0, 60)", 64, 2}})
	{
		const std::string Usda = std::string("#usda 1.0\n(\n    defaultPrim = \"Quad\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n")
			+ "def Mesh \"Quad\"\n{\n    int[] faceVertexCounts = [4]\n    int[] faceVertexIndices = [0, 1, 2, 3]\n"
			+ "    point3f[] points = [(0, 0, 0), (99, 0, 0), (99, 10, 0), (0, 10, 0)" + Case.ExtraPoint + "]\n}\n";
		const FString Stem = UTF8_TO_TCHAR(Case.Stem);
		auto Imported = Import(Package(*Stem, Usda), Options(*Stem));
		ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Imported.GetValue().AssetPath);
		ASSERT_NE(Mesh, nullptr);
		EXPECT_NEAR(Mesh->GetBoundingBox().GetSize().GetMax(), 99.0, 0.01) << Case.Stem;
		EXPECT_EQ(Mesh->GetLightMapResolution(), Case.Lightmap) << Case.Stem;
		EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.MinLightmapResolution, Case.Lightmap) << Case.Stem;
		EXPECT_EQ(Mesh->BuildCount, Case.Builds) << Case.Stem;
	}

	// Lightmap UVs off: the build settings still name the channels, the mesh keeps its own values.
	Settings->bGenerateLightmapUVs = false;
	auto Plain = Import(BoxPackage(TEXT("plain"), "Plain", 200.0), Options(TEXT("plain-1")));
	ASSERT_TRUE(Plain.HasValue());
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Plain.GetValue().AssetPath);
	EXPECT_FALSE(Mesh->GetSourceModel(0).BuildSettings.bGenerateLightmapUVs);
	EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.SrcLightmapIndex, 0);
	EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.DstLightmapIndex, 1);
	// A side of 200 cm still picks 128 for the build settings, while the mesh's own resolution and
	// channel below stay at 4 and 0.
	EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.MinLightmapResolution, 128);
	EXPECT_EQ(Mesh->GetLightMapCoordinateIndex(), 0);
	EXPECT_EQ(Mesh->GetLightMapResolution(), 4);
	// Switched back so that the Nanite cases below run with the usual build settings.
	Settings->bGenerateLightmapUVs = true;

	// Nanite from the threshold on; 0 switches it off for every mesh.
	Settings->NaniteTriangleThreshold = 12;
	auto Nanite = Import(BoxPackage(TEXT("nanite"), "Dense", 20.0), Options(TEXT("dense-1")));
	ASSERT_TRUE(Nanite.HasValue());
	EXPECT_TRUE(Nanite.GetValue().bNanite);
	Settings->NaniteTriangleThreshold = 0;
	auto Off = Import(BoxPackage(TEXT("off"), "Sparse", 20.0), Options(TEXT("sparse-1")));
	ASSERT_TRUE(Off.HasValue());
	EXPECT_FALSE(Off.GetValue().bNanite);
}

TEST_F(FImportUsdzTest, NaniteTakesAMeshOfAtMost64Slots)
{
	// A strip of quads, each bound to a material of its own: one slot per quad.
	auto Strip = [this](const TCHAR* Stem, int32 Quads) {
		std::string Looks = "    def Scope \"Looks\"\n    {\n";
		std::string Counts, Indices, Points, Subsets;
		for (int32 Quad = 0; Quad < Quads; ++Quad)
		{
			const std::string Id = std::to_string(Quad);
			Looks += "        def Material \"M" + Id + "\" {}\n";
			Counts += (Quad ? ", 4" : "4");
			const int32 First = Quad * 4;
			// Quads share no points: quad 1 uses points 4 to 7, the four that are added for it
			// below.
			Indices += (Quad ? ", " : "") + std::to_string(First) + ", " + std::to_string(First + 1) + ", " + std::to_string(First + 2) + ", " + std::to_string(First + 3);
			// A quad is 10 cm wide and starts where the last one ends: quad 1 runs from X 10 to
			// 20.
			const std::string X0 = std::to_string(Quad * 10), X1 = std::to_string(Quad * 10 + 10);
			Points += (Quad ? ", " : "") + ("(" + X0 + ", 0, 0), (" + X1 + ", 0, 0), (" + X1 + ", 10, 0), (" + X0 + ", 10, 0)");
			// A subset holds one face, whose index is the quad's own number, and binds it to the
			// material with the same number. The binding path depends on the root being called
			// Strip and the scope Looks.
			Subsets += "        def GeomSubset \"S" + Id + "\"\n        {\n            uniform token elementType = \"face\"\n"
				"            uniform token familyName = \"materialBind\"\n            int[] indices = [" + Id + "]\n"
				"            rel material:binding = </Strip/Looks/M" + Id + ">\n        }\n";
		}
		Looks += "    }\n";
		return Package(Stem, "#usda 1.0\n(\n    defaultPrim = \"Strip\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"Strip\"\n{\n" + Looks +
			"    def Mesh \"Body\"\n    {\n        int[] faceVertexCounts = [" + Counts + "]\n        int[] faceVertexIndices = [" + Indices +
			"]\n        point3f[] points = [" + Points + "]\n" + Subsets + "    }\n}\n");
	};
	// With a threshold of one triangle both strips have enough of them, so the slot count alone
	// decides.
	GetMutableDefault<UTeskuProjectSettings>()->NaniteTriangleThreshold = 1;
	struct FCase
	{
		int32 Slots;
		bool bNanite;
	};
	for (const FCase& Case : {FCase{64, true}, FCase{65, false}})
	{
		const FString Stem = FString::Printf(TEXT("strip%d"), Case.Slots);
		FTeskuImportOptions StripOptions = Options(*Stem);
		StripOptions.bMergeAsLook = false;
		auto Imported = Import(Strip(*Stem, Case.Slots), StripOptions);
		ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Imported.GetValue().AssetPath);
		ASSERT_NE(Mesh, nullptr);
		// Confirms that the materials were not merged; otherwise the 65 case would not go past the
		// limit.
		EXPECT_EQ(Mesh->GetStaticMaterials().Num(), Case.Slots);
		EXPECT_EQ(Imported.GetValue().bNanite, Case.bNanite) << Case.Slots;
		// The result and the mesh are checked separately, so that the import cannot report one
		// thing and build another.
		EXPECT_EQ(Mesh->IsNaniteEnabled(), Case.bNanite) << Case.Slots;
	}
}
