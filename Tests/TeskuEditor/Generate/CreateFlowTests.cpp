// create_3d_asset from the chosen image to a mesh in the project, through the editor's own import:
// the requests in their order and places, reuse of the 3D node, a moved save-to project, the
// condition image, a failed import, and early copies that the mint watch later re-imports in place.
#include "CreateFlowTest.h"

#include <set>
#include "Engine/StaticMesh.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuMintWatch.h"
#include "TeskuAssetUserData.h"

namespace
{
	// Takes create_3d_asset from a held image to an imported mesh, with the fake studio and file
	// origin standing in for the service. Tests hold an image, script the mesh and PBR runs, wait
	// for the job, then compare three things: the writes the service received, the job's result,
	// and what is in the project or on disk. The request log is emptied once the image is held, so
	// the recorded steps belong to the Create alone. A test that runs several Creates scripts each
	// pair just before its call, and clears the log again where it compares requests.
	class FCreateFlowRunTest : public FCreateFlowTest
	{
	protected:
		/** A generated image held in the chosen project (Props); the project's id. */
		std::string HoldGeneratedImage(int32 Count = 1)
		{
			const std::string Props = ChooseProject("Props");
			// One script per image, named img-1, img-2 and so on, all in place before the single
			// generate_image call that asks for Count of them.
			for (int32 Index = 0; Index < Count; ++Index) { ScriptImage("img-" + std::to_string(Index + 1)); }
			const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("generate_image"), "{\"prompt\": \"a stone idol\", \"count\": " + std::to_string(Count) + "}"));
			EXPECT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);
			Service.ClearRequests();
			return Props;
		}

		/** Writes with the project's graph path and the node ids put in words. */
		std::vector<std::string> Shapes(const std::string& ProjectId) const
		{
			// The path includes the project's id, so a node or link written to another project
			// keeps its raw text and breaks the comparison.
			const std::string Graph = "/mcp/projects/" + ProjectId + "/graphs/root";
			std::vector<std::string> Out;
			for (const std::string& Step : Writes())
			{
				std::string Shape = Step;
				// Verb and path together tell the steps apart: a POST to nodes adds one, while a
				// PUT below nodes sets its options or its image. Later POSTs under an upload are
				// skipped, so one file counts as one "upload". A write that fits no case stays as
				// it is, so an unexpected request shows up in the failed comparison.
				if (Shape.rfind("POST " + Graph + "/nodes", 0) == 0) { Shape = "node"; }
				else if (Shape.rfind("POST " + Graph + "/links", 0) == 0) { Shape = "link"; }
				else if (Shape.find("/generation-3d-options") != std::string::npos) { Shape = "options"; }
				else if (Shape.rfind("PUT " + Graph + "/nodes/", 0) == 0 && Shape.find("/image") != std::string::npos) { Shape = "set image"; }
				else if (Shape == "POST /mcp/executions/generate-3d-mesh-image") { Shape = "mesh run"; }
				else if (Shape == "POST /mcp/executions/pbr") { Shape = "pbr run"; }
				else if (Shape == "POST /mcp/v2/uploads") { Shape = "upload"; }
				else if (Shape.rfind("POST /mcp/v2/uploads/", 0) == 0) { continue; }
				Out.push_back(Shape);
			}
			return Out;
		}

		static std::string Position(const FFakeRequest& Request)
		{
			const TSharedPtr<FJsonObject> Body = BodyOf(Request);
			const TSharedPtr<FJsonObject> At = Body->GetObjectField(TEXT("position"));
			// Gives for example "generate-3d@400,800", with the coordinates cut to whole numbers.
			return Utf8(Body->GetStringField(TEXT("type"))) + "@" + std::to_string((int)At->GetNumberField(TEXT("x"))) + "," +
				std::to_string((int)At->GetNumberField(TEXT("y")));
		}

		static TSharedPtr<FJsonObject> Import(const FTeskuJob& Job) { return FTeskuParams::Obj(Job.GetResult(), TEXT("import")); }

		static std::string WatchFileText()
		{
			FString Text;
			// The result of the load is not checked: with no file the text stays empty, and
			// WatchesOnDisk then reports -1.
			FFileHelper::LoadFileToString(Text, *(FPaths::ProjectSavedDir() / TEXT("Tesku/mint_watch.json")));
			return Utf8(Text);
		}

		static int32 WatchesOnDisk()
		{
			const TSharedPtr<FJsonObject> File = Json(WatchFileText());
			// -1 means there was no readable file, which keeps it apart from a file that lists no
			// watches.
			return File.IsValid() ? File->GetArrayField(TEXT("watches")).Num() : -1;
		}
	};
}

TEST_F(FCreateFlowRunTest, AFirstCreateBuildsTheChainOnTheChosenImagesRowAndImportsTheNamedAsset)
{
	const std::string Props = HoldGeneratedImage(3);
	// Taken before the Create runs, as its row and node id are what the new nodes are checked
	// against. The index counts from zero, so 2 is the last of the three.
	const TSharedPtr<FJsonObject> Third = GenerateState()->GetArrayField(TEXT("candidates"))[2]->AsObject();
	Ok(TEXT("choose_image"), R"({"index": 2})");
	ScriptCreate("mesh-1", "pbr-1", true);

	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("create_3d_asset"), R"({"name": "Stone idol", "wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);
	// Mesh node first, linked and given its options before its run; the PBR node is added only
	// after that run has been started.
	EXPECT_EQ(Shapes(Props), (std::vector<std::string>{"node", "link", "options", "mesh run", "node", "link", "pbr run"}));

	// Rows are 400 apart, so a candidate in row 2 has y = 800. The chain grows to the right along
	// that row, with the mesh node at x = 400 and the PBR node at x = 800.
	const int32 Y = (int32)Third->GetIntegerField(TEXT("row")) * 400;
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 2u);
	EXPECT_EQ(Position(Nodes[0]), "generate-3d@400," + std::to_string(Y));
	EXPECT_EQ(Position(Nodes[1]), "generate-pbr-textures@800," + std::to_string(Y));
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	ASSERT_EQ(Links.size(), 2u);
	EXPECT_EQ(BodyOf(Links[0])->GetStringField(TEXT("source_id")), Third->GetStringField(TEXT("node_id"))) << "the chosen candidate, not the first";
	const std::vector<FFakeRequest> Options = Seen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-3d-options");
	ASSERT_EQ(Options.size(), 1u);
	// The call names neither model nor polygon count, so these are the defaults. The text is
	// compared whole, so an extra option would fail as well.
	EXPECT_EQ(JsonText(BodyOf(Options[0])), R"({"model":"hunyuan_3d_3_1","polygon_count":500000})");

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_TRUE(FTeskuParams::Bool(Result, TEXT("minted"), false));
	EXPECT_FALSE(FTeskuParams::Bool(Result, TEXT("mint_watch"), true));
	// The minted package from ScriptCreate carries the physics schemas, which is why the import
	// reads as sim_ready.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Import(*Job), TEXT("sim_ready"), FString())), "sim_ready");
	EXPECT_TRUE(FTeskuMintWatcher::Get().GetWatches().IsEmpty()) << "a minted import is not watched";
	const FString AssetPath = FTeskuParams::Str(Result, TEXT("asset_path"), FString());
	EXPECT_TRUE(AssetPath.Contains(TEXT("Stone_idol"))) << Utf8(AssetPath);
	EXPECT_NE(LoadObject<UStaticMesh>(nullptr, *AssetPath), nullptr) << Utf8(AssetPath);
	EXPECT_TRUE(FPaths::FileExists(FTeskuParams::Str(Result, TEXT("usd_path"), FString())));

	// The same image again: its 3D node is reused, so the run starts at the options.
	Service.ClearRequests();
	ScriptCreate("mesh-2", "pbr-2", true);
	const TSharedRef<FTeskuJob> Again = Finish(Ok(TEXT("create_3d_asset"), R"({"name": "Stone idol two", "wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Again), "succeeded") << Utf8(Again->GetError().Message);
	// Five steps instead of seven: the first node and link are gone, while the PBR run still gets
	// a node of its own.
	EXPECT_EQ(Shapes(Props), (std::vector<std::string>{"options", "mesh run", "node", "link", "pbr run"}));
	EXPECT_EQ(FTeskuParams::Str(Again->GetResult(), TEXT("mesh_node_id"), FString()), FTeskuParams::Str(Result, TEXT("mesh_node_id"), FString()));
}

TEST_F(FCreateFlowRunTest, AfterTheSaveToProjectMovedTheImageNodeIsCopiedFirst)
{
	HoldGeneratedImage();
	// Choosing a second project leaves the held image in Props, so the Create starts with an image
	// whose node is in another project.
	const std::string Moved = ChooseProject("Elsewhere");
	ScriptCreate("mesh-1", "pbr-1", true);
	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("create_3d_asset"), R"({"wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);
	// The copy adds "node" and "set image" in front of the usual seven steps. All nine must be in
	// the new project, because Shapes would leave a node or link written to Props unshortened.
	EXPECT_EQ(Shapes(Moved), (std::vector<std::string>{"node", "set image", "node", "link", "options", "mesh run", "node", "link", "pbr run"}));
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_FALSE(Nodes.empty());
	EXPECT_EQ(Utf8(BodyOf(Nodes[0])->GetStringField(TEXT("type"))), "image");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("project_id"), FString())), Moved);
}

TEST_F(FCreateFlowRunTest, OnlyThePbrRunNamesTheConditionImage)
{
	const std::string Props = HoldGeneratedImage();
	// The file name has a space and an upper-case extension, so both have to survive the upload
	// and the remembered pick.
	const std::string Condition = WriteFile("Match Me.PNG", Png());
	ScriptCreate("mesh-1", "pbr-1", true);
	const TSharedRef<FTeskuJob> First =
		Finish(Ok(TEXT("create_3d_asset"), "{\"wait_for_mint\": true, \"spawn\": false, \"condition_image_path\": \"" + Condition + "\"}"));
	ASSERT_EQ(Status(*First), "succeeded") << Utf8(First->GetError().Message);
	const std::vector<std::string> Steps = Shapes(Props);
	ASSERT_FALSE(Steps.empty());
	EXPECT_EQ(Steps.front(), "upload") << "the condition image goes up before anything else";
	// The job notes the id that the upload was given, and the PBR request below has to name that
	// same id.
	const TSharedPtr<FJsonValue> Uploaded = First->GetDetail(TEXT("condition_image_asset_id"));
	ASSERT_TRUE(Uploaded.IsValid());
	// The mesh run must not carry the field at all; the condition image is meant for the PBR run
	// only.
	EXPECT_FALSE(BodyOf(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0])->HasField(TEXT("conditioning_image_asset_id")));
	EXPECT_EQ(BodyOf(Seen("POST", "/mcp/executions/pbr")[0])->GetStringField(TEXT("conditioning_image_asset_id")), Uploaded->AsString());
	EXPECT_EQ(Utf8(FTeskuParams::Str(GenerateState(), TEXT("condition_image"), FString())), Condition) << "the file is now the panel's pick";

	struct FCase
	{
		const char* Name;
		std::string Params;
		const char* Named;
	};
	const FCase Cases[] = {
		{"an empty path runs without one", R"({"condition_image_path": ""})", ""},
		{"an asset id wins over a path", R"({"condition_image_path": "/no/such/file.png", "condition_image_asset_id": "cond-7"})", "cond-7"},
	};
	// Starts at 2 because mesh-1 and pbr-1 were used above; the two cases get the pairs 2 and 3.
	int32 Round = 2;
	for (const FCase& Case : Cases)
	{
		// Without this, index 0 below would still be the PBR request of the round before.
		Service.ClearRequests();
		ScriptCreate("mesh-" + std::to_string(Round), "pbr-" + std::to_string(Round), true);
		++Round;
		TSharedPtr<FJsonObject> Params = Json(Case.Params);
		Params->SetBoolField(TEXT("wait_for_mint"), true);
		Params->SetBoolField(TEXT("spawn"), false);
		const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("create_3d_asset"), JsonText(Params)));
		ASSERT_EQ(Status(*Job), "succeeded") << Case.Name << ": " << Utf8(Job->GetError().Message);
		// Holds for both cases. The second one names a file that does not exist and still
		// succeeds, so a path is left alone when an asset id is given.
		EXPECT_EQ(Seen("POST", "/mcp/v2/uploads").size(), 0u) << Case.Name;
		const TSharedPtr<FJsonObject> Pbr = BodyOf(Seen("POST", "/mcp/executions/pbr")[0]);
		EXPECT_EQ(Utf8(FTeskuParams::Str(Pbr, TEXT("conditioning_image_asset_id"), TEXT(""))), Case.Named) << Case.Name;
		// Parameters of a single call do not change the pick that the first Create left behind.
		EXPECT_EQ(Utf8(FTeskuParams::Str(GenerateState(), TEXT("condition_image"), FString())), Condition) << Case.Name << ": the pick stays";
	}
}

TEST_F(FCreateFlowRunTest, AFailedImportSaysSoAndKeepsThePackage)
{
	HoldGeneratedImage();
	ScriptCreate("mesh-1", "pbr-1", true);
	// Has to follow ScriptCreate, which puts a good package under this same name. The download
	// still works, so the failure comes from the import and not from the transfer.
	Files.Put("pbr-1.usdz", "not a package at all");
	const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("create_3d_asset"), R"({"wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Job), "failed");
	EXPECT_TRUE(Job->GetError().Message.StartsWith(TEXT("Import failed: "))) << Utf8(Job->GetError().Message);
	TArray<FString> Packages;
	// Looks for files only, in every folder below Downloads, so the test does not depend on where
	// the run keeps its package.
	IFileManager::Get().FindFilesRecursive(Packages, *(Project.Path() + TEXT("/Downloads")), TEXT("model.usdz"), true, false);
	EXPECT_EQ(Packages.Num(), 1) << "the download stays for another try";
}

TEST_F(FCreateFlowRunTest, EarlyCopiesAreWatchedAndReimportedInPlaceOnceMinted)
{
	HoldGeneratedImage();
	std::vector<std::string> Paths;
	for (const char* Name : {"Idol one", "Idol two"})
	{
		const std::string Pbr = Paths.empty() ? "pbr-1" : "pbr-2";
		// With false, the asset is reported as in progress and offers only a basic package without
		// physics, hence "visual_only" below.
		ScriptCreate(Paths.empty() ? "mesh-1" : "mesh-2", Pbr, false);
		const TSharedRef<FTeskuJob> Job = Finish(Ok(TEXT("create_3d_asset"), "{\"name\": \"" + std::string(Name) + "\", \"wait_for_mint\": false, \"spawn\": false}"));
		ASSERT_EQ(Status(*Job), "succeeded") << Utf8(Job->GetError().Message);
		EXPECT_FALSE(FTeskuParams::Bool(Job->GetResult(), TEXT("minted"), true));
		EXPECT_TRUE(FTeskuParams::Bool(Job->GetResult(), TEXT("mint_watch"), false));
		EXPECT_EQ(Utf8(FTeskuParams::Str(Import(*Job), TEXT("sim_ready"), FString())), "visual_only");
		EXPECT_NE(Warnings(*Job).find("re-imports it in place once Tesku mints it"), std::string::npos) << Warnings(*Job);
		Paths.push_back(Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("asset_path"), FString())));
		// Each early copy adds one watch to the file: one after the first round, two after the
		// second.
		EXPECT_EQ(WatchesOnDisk(), (int32)Paths.size());
	}
	EXPECT_EQ(GenerateState()->GetArrayField(TEXT("mint_watch")).Num(), 2);

	// A later early copy of a watched asset replaces its watch.
	ScriptCreate("mesh-3", "pbr-1", false);
	const TSharedRef<FTeskuJob> Replacing = Finish(Ok(TEXT("create_3d_asset"), R"({"name": "Idol one", "wait_for_mint": false, "spawn": false})"));
	ASSERT_EQ(Status(*Replacing), "succeeded") << Utf8(Replacing->GetError().Message);
	// The path is read again, because the re-import is compared with where this latest copy
	// landed.
	Paths[0] = Utf8(FTeskuParams::Str(Replacing->GetResult(), TEXT("asset_path"), FString()));
	// Still two: a third entry would mean that the old watch was kept beside the new one.
	EXPECT_EQ(WatchesOnDisk(), 2);

	// Now the service has minted both.
	for (const char* Pbr : {"pbr-1", "pbr-2"})
	{
		// Reusing the file names swaps the packages for ones with physics, and each asset now
		// reports success with a minted download in place of the basic one.
		Fake.SetAsset(Pbr, AssetJson(Pbr, true, Files.Put(std::string(Pbr) + ".usdz", PackageBytes(true))));
	}
	const TSharedRef<FTeskuJob> Check = Finish(Ok(TEXT("check_mint_watch")));
	ASSERT_EQ(Status(*Check), "succeeded") << Utf8(Check->GetError().Message);
	const TArray<TSharedPtr<FJsonValue>> Reimported = Check->GetResult()->GetArrayField(TEXT("reimported"));
	ASSERT_EQ(Reimported.Num(), 2) << JsonText(Check->GetResult());
	// A set, so the order in which the watches are handled does not matter.
	std::set<std::string> Again;
	for (const TSharedPtr<FJsonValue>& Entry : Reimported)
	{
		const TSharedPtr<FJsonObject> Object = Entry->AsObject();
		EXPECT_EQ(Utf8(Object->GetStringField(TEXT("sim_ready"))), "sim_ready");
		EXPECT_FALSE(Object->GetStringField(TEXT("pbr_asset_id")).IsEmpty());
		Again.insert(Utf8(Object->GetStringField(TEXT("asset_path"))));
	}
	EXPECT_EQ(Again, std::set<std::string>(Paths.begin(), Paths.end())) << "re-imported at the early copies' own paths";
	for (const std::string& Path : Paths)
	{
		// The mesh is loaded by its path, so the level is read from the asset itself and not from
		// the job's report.
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *FString(UTF8_TO_TCHAR(Path.c_str())));
		ASSERT_NE(Mesh, nullptr) << Path;
		const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		ASSERT_NE(Record, nullptr) << Path;
		EXPECT_EQ(Record->SimReadyLevel, ETeskuSimReadyLevel::SimReady) << Path;
	}
	// Zero and not -1: the file is still there and readable, with an empty list.
	EXPECT_EQ(WatchesOnDisk(), 0) << WatchFileText();
	EXPECT_EQ(GenerateState()->GetArrayField(TEXT("mint_watch")).Num(), 0);
	// With no watch left the tool answers with an error code, so there is no job for Finish to
	// wait on.
	EXPECT_EQ(Code(Run(TEXT("check_mint_watch"))), "nothing_to_do");
}
