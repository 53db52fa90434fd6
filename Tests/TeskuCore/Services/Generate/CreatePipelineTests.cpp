// Create runs end to end against the fake studio: the graph a run builds, the mint choices, early
// copies handed to the mint watcher, reuse of the mesh node, failures and their details, the
// image that comes first, queued runs, and an import hand-off that could not reach the editor.
#include <atomic>
#include <set>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "GenerateTestSupport.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	/** Whether Wanted appears in Steps in that order (other steps may come between). */
	bool InOrder(const std::vector<std::string>& Steps, const std::vector<std::string>& Wanted, std::string& OutMissing)
	{
		// Next is both the number of wanted steps found and the index of the one looked for. Steps
		// A, X, B with A, B wanted take it from 0 to 1, stay at 1, then reach 2, so the order
		// holds. Taking the earliest match each time is enough, since it leaves the most steps for
		// the rest.
		size_t Next = 0;
		for (const std::string& Step : Steps)
		{
			if (Next < Wanted.size() && Step == Wanted[Next]) { ++Next; }
		}
		// Names the first wanted step that was not found after those before it; it may still occur
		// earlier in Steps.
		OutMissing = Next < Wanted.size() ? Wanted[Next] : std::string();
		return Next == Wanted.size();
	}

	std::string Detail(const FTeskuJob& Job, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Job.GetDetail(Key);
		return Value.IsValid() ? Utf8(Value->AsString()) : std::string("<none>");
	}
}

// Fixture that runs the create pipeline against two fake servers, one for the studio's API and one
// for package files. A test sets up the image, scripts the runs and the asset's answers, starts
// the job with Create and lets Finished pump it to its end. The import step ends in a hook that
// records the request, so results are checked from the job, the requests seen and Imports.
class FCreatePipelineTest : public FGenerateTest
{
protected:
	void SetUp() override
	{
		FGenerateTest::SetUp();
		TargetId = UseProject("Props");
		// Stands in for the editor import. HookReply is read when the hook is called, so a test
		// can change the reply between two runs.
		Generate().ImportHook = [this](const FTeskuGenerateImportRequest& Request) -> FTeskuGenerateService::FObjectResult
		{
			Imports.push_back(Request);
			return MakeValue(ObjectOf(HookReply));
		};
	}

	/** The chosen image in a graph of its own project (bMoved false: in the save project's graph). */
	void HoldImage(bool bOtherGraph = true)
	{
		// With a project of its own, the image is outside the save target and the run has to add
		// an image node there first. Otherwise the existing node can be linked directly and that
		// step is left out.
		const std::string Project = bOtherGraph ? Fake.AddProject("Images") : TargetId;
		ImageNode = Fake.AddNode(Project, "root", "image-generation", "{\"image_asset_id\":\"img-1\"}");
		// Writes the service's state directly, as if the image had been chosen earlier, so no
		// image run shows up among the requests.
		FTeskuGenerateState& State = Access::State();
		State.ProjectId = FString(Project);
		State.GraphId = TEXT("root");
		State.SourceNodeId = FString(ImageNode);
		State.SourceKind = TEXT("image-generation");
		State.ImageAssetId = TEXT("img-1");
		State.ImageLabel = TEXT("a red chair");
		State.Row = 1;
	}

	/** The mesh and PBR runs succeed, writing mesh-1 and pbr-1. */
	void ScriptRuns(const std::string& Mesh = "mesh-1", const std::string& Pbr = "pbr-1")
	{
		// Scripts are taken in the order they are queued and the mesh run starts first, so its
		// script must be added before the PBR one. Each Create needs a new pair.
		FFakeStudio::FRunScript MeshRun;
		MeshRun.Statuses = {"QUEUED", "IN_PROGRESS", "SUCCEEDED"};
		MeshRun.OutputAssetId = Mesh;
		Fake.ScriptNextRun(MeshRun);
		FFakeStudio::FRunScript PbrRun;
		PbrRun.Statuses = {"RUNNING", "SUCCEEDED"};
		PbrRun.OutputAssetId = Pbr;
		Fake.ScriptNextRun(PbrRun);
	}

	/** The asset's answers: finished (with its package) or an early copy (its basic package). */
	std::string PackageJson(bool bMinted, const std::string& Status = std::string()) const
	{
		// An explicit status overrides only the word. Which package is offered, "usdz" or
		// "basic_usdz", still follows bMinted, so the two can be set to disagree.
		const std::string Word = Status.empty() ? (bMinted ? "succeeded" : "in_progress") : Status;
		return "{\"id\":\"pbr-1\",\"enriched_status\":\"" + Word + "\",\"" + (bMinted ? "usdz" : "basic_usdz") + "\":{\"download_url\":\"" +
			   Files.Url("model.usdz") + "\"}}";
	}

	// Starts a run with fixed defaults for everything but the mint choice and the condition image.
	// It returns as soon as the job or an error is known; leaving WaitForMint unset passes the
	// choice to the service.
	FTeskuGenerateService::FJobResult Create(TOptional<bool> WaitForMint = {}, const FTeskuConditionRequest& Condition = FTeskuConditionRequest())
	{
		return Generate().Create3dAsset(WaitForMint, FString(), 0, FString(), true, FString(), FString(), Condition, false);
	}

	// Lists the nodes in the order they were requested, as type@x,y: an image node at x 0, y 400
	// becomes "image@0,400". One comparison thus covers the kind, place, order and number of
	// nodes.
	std::vector<std::string> NodeTypes() const
	{
		std::vector<std::string> Types;
		for (const FFakeRequest& Request : Seen("POST", "/mcp/projects/:p/graphs/:g/nodes"))
		{
			const TSharedPtr<FJsonObject> Body = ObjectOf(Request.Body);
			const TSharedPtr<FJsonObject> Position = Body->GetObjectField(TEXT("position"));
			Types.push_back(Utf8(Body->GetStringField(TEXT("type"))) + "@" + std::to_string((int)Position->GetNumberField(TEXT("x"))) + "," +
							std::to_string((int)Position->GetNumberField(TEXT("y"))));
		}
		return Types;
	}

	std::string TargetId;
	std::string ImageNode;
	// The two actors are what the "Imported 2 object(s)" texts count, and asset_path is what a
	// mint watch needs.
	std::string HookReply = R"({"asset_path":"/Game/Tesku/Props/Chair","actors":["Chair_1","Chair_2"],"asset_id":"pbr-1"})";
	// One entry for each import handed over, in order; an empty list means the run did not get
	// that far.
	std::vector<FTeskuGenerateImportRequest> Imports;
};

// The fullest path: the image has to be moved into the save project, a condition image is given
// and the run waits for minting. It checks the requests, the import, the job's result and the
// state left behind.
TEST_F(FCreatePipelineTest, ARunThatWaitsForMintingBuildsTheGraphAndImportsTheFinishedPackage)
{
	HoldImage();
	ScriptRuns();
	// The first two polls say "not yet" and the third says minted. One more read follows for the
	// package link, which makes the four reads checked below.
	Fake.SetAssetSequence("pbr-1", {PackageJson(false), PackageJson(false), PackageJson(true)});
	Files.Put("model.usdz", "usdz bytes");
	FTeskuConditionRequest Condition;
	Condition.AssetId = FString(TEXT("cond-9"));

	const TSharedRef<FTeskuJob> Job = Finished(Create(true, Condition));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);

	const std::string Graph = "/mcp/projects/" + TargetId + "/graphs/root";
	std::string Missing;
	const std::vector<std::string> Wanted = {"POST " + Graph + "/nodes", "PUT " + Graph + "/nodes/:image/image", "POST " + Graph + "/nodes",
		"POST " + Graph + "/links", "PUT " + Graph + "/nodes/:mesh/generation-3d-options", "POST /mcp/executions/generate-3d-mesh-image",
		"GET /mcp/executions/:mesh", "POST " + Graph + "/nodes", "POST " + Graph + "/links", "POST /mcp/executions/pbr", "GET /assets/pbr-1",
		"GET /assets/pbr-1"};
	std::vector<std::string> Steps;
	for (const std::string& Step : Trail())
	{
		// Node and run ids differ from run to run; their routes do not.
		std::string Shape = Step;
		// Replaces the node id in the two routes that end in one of these words.
		// ".../nodes/n7/image" becomes ".../nodes/:image/image": 7 is the length of "/nodes/", so
		// the part up to and including that slash is kept. The word must be at the very end and
		// after "/nodes/", or the step is left alone.
		for (const char* Kind : {"/image", "/generation-3d-options"})
		{
			const size_t At = Shape.rfind(Kind);
			const size_t Slash = Shape.rfind("/nodes/");
			if (At != std::string::npos && Slash != std::string::npos && At > Slash && At + strlen(Kind) == Shape.size())
			{
				Shape = Shape.substr(0, Slash + 7) + (std::string(Kind) == "/image" ? ":image" : ":mesh") + Kind;
			}
		}
		// Every run poll becomes the same text, whether for the mesh or the PBR run, so the list
		// above needs only one such entry.
		if (Shape.rfind("GET /mcp/executions/", 0) == 0) { Shape = "GET /mcp/executions/:mesh"; }
		Steps.push_back(Shape);
	}
	EXPECT_TRUE(InOrder(Steps, Wanted, Missing)) << "missing in order: " << Missing;
	// Each stage stands 400 further right in the same row, and the image node comes first because
	// the image was in another project.
	EXPECT_EQ(NodeTypes(), (std::vector<std::string>{"image@0,400", "generate-3d@400,400", "generate-pbr-textures@800,400"}));
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	ASSERT_EQ(Links.size(), 2u);
	// The first link must lead from the moved image node to the mesh node, not from the node in
	// the image's old project.
	EXPECT_EQ(JsonOf(ObjectOf(Links[0].Body)), "{\"source_id\":\"" + Detail(*Job, TEXT("source_node_id")) + "\",\"target_id\":\"" + Detail(*Job, TEXT("mesh_node_id")) + "\"}");
	EXPECT_EQ(ObjectOf(Seen("POST", "/mcp/executions/pbr")[0].Body)->GetStringField(TEXT("conditioning_image_asset_id")), TEXT("cond-9"));
	EXPECT_EQ(ObjectOf(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0].Body)->GetStringField(TEXT("image_asset_id")), TEXT("img-1"));
	EXPECT_EQ(Fake.AssetReads("pbr-1"), 4) << "three mint polls and the package link";
	ASSERT_EQ(Files.Requests().size(), 1u);
	// The package comes from the file server, so the account's authorization must not be sent
	// along with the download.
	EXPECT_FALSE(Files.Requests()[0].HasHeader("Authorization"));

	ASSERT_EQ(Imports.size(), 1u);
	const FTeskuGenerateImportRequest& Import = Imports[0];
	EXPECT_EQ(Import.AssetId, TEXT("pbr-1"));
	EXPECT_EQ(Import.MeshAssetId, TEXT("mesh-1"));
	EXPECT_EQ(Import.NodeType, TEXT("generate-3d"));
	EXPECT_EQ(Import.Origin, TEXT("create"));
	EXPECT_TRUE(Import.bMinted);
	EXPECT_TRUE(Import.bSpawn);
	EXPECT_TRUE(Import.bFreshImport);
	EXPECT_EQ(Import.Project, TEXT("Props"));
	EXPECT_EQ(Import.Name, TEXT("a red chair"));
	// The package is stored under the project's name and the PBR asset's id; the mesh asset's id
	// plays no part in the path.
	EXPECT_EQ(Import.UsdPath, FTeskuConfig::Effective().Storage().AssetUsdzPath(TEXT("Props"), TEXT("pbr-1")));

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	// Covers the whole set of result members and their order, so adding one means changing this
	// list.
	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"objects", "asset_path", "pbr_asset_id", "mesh_asset_id", "usd_path", "minted", "mint_watch",
								"options", "project", "project_id", "mesh_node_id", "pbr_node_id", "import", "units"}));
	EXPECT_EQ(Result->GetStringField(TEXT("units")), TEXT("m"));
	EXPECT_TRUE(Result->GetBoolField(TEXT("minted")));
	EXPECT_FALSE(Result->GetBoolField(TEXT("mint_watch")));
	EXPECT_EQ(Result->GetArrayField(TEXT("objects")).Num(), 2);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Done. Imported 2 object(s). Minted.");
	EXPECT_EQ(Detail(*Job, TEXT("stage")), "import");
	EXPECT_EQ(Detail(*Job, TEXT("condition_image_asset_id")), "cond-9");
	EXPECT_EQ(Detail(*Job, TEXT("pbr_asset_id")), "pbr-1");
	EXPECT_EQ(Detail(*Job, TEXT("project_id")), TargetId);
	// The job's parameters hold the image's id but only a yes or no for the condition image; its
	// id is in the details.
	EXPECT_EQ(JsonOf(Job->Params), "{\"options\":" + JsonOf(Result->GetObjectField(TEXT("options"))) +
									   ",\"project\":\"Props\",\"wait_for_mint\":true,\"image_asset_id\":\"img-1\",\"condition_image\":true}");
	// A finished package was imported, so there is nothing left to watch for.
	EXPECT_TRUE(FTeskuMintWatcher::Get().GetWatches().IsEmpty());

	// The image now lives in the save project's graph, and the mesh node is kept for reuse.
	const FTeskuGenerateState& State = Generate().GetState();
	EXPECT_EQ(Utf8(State.ProjectId), TargetId);
	EXPECT_EQ(Utf8(State.SourceNodeId), Detail(*Job, TEXT("source_node_id")));
	EXPECT_EQ(State.SourceKind, TEXT("image"));
	EXPECT_EQ(Utf8(State.MeshNodeId), Detail(*Job, TEXT("mesh_node_id")));
	EXPECT_EQ(Utf8(State.MeshSourceNodeId), Detail(*Job, TEXT("source_node_id")));
	EXPECT_EQ(Utf8(Generate().GetCreateStatus()), "Done. Imported 2 object(s). Minted.");
}

TEST_F(FCreatePipelineTest, AnEarlyCopyIsImportedWithTheWarningAndWatchedUntilMinted)
{
	// The image is already in the save project's graph, so the run starts with the mesh node.
	HoldImage(false);
	ScriptRuns();
	// The asset stays unminted however often it is read, so the run can only use the basic
	// package.
	Fake.SetAsset("pbr-1", PackageJson(false));
	Files.Put("model.usdz", "early bytes");
	// False means the run does not wait for minting: it imports what is there and leaves the rest
	// to the watcher.
	const TSharedRef<FTeskuJob> Job = Finished(Create(false));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);

	EXPECT_EQ(Utf8(Job->GetMessage()), "Done. Imported 2 object(s). Early copy: no real-world scale, description or physics yet.");
	EXPECT_TRUE(HasLine(LogLines(*Job), "WARNING " + Utf8(FTeskuGenerateService::NotMintedDetail())));
	EXPECT_FALSE(Imports[0].bMinted);
	EXPECT_TRUE(Job->GetResult()->GetBoolField(TEXT("mint_watch")));
	EXPECT_EQ(NodeTypes(), (std::vector<std::string>{"generate-3d@400,400", "generate-pbr-textures@800,400"})) << "the image is in the graph already";
	ASSERT_EQ(FTeskuMintWatcher::Get().GetWatches().Num(), 1);
	const FTeskuMintWatch& Watch = FTeskuMintWatcher::Get().GetWatches()[0];
	EXPECT_EQ(Watch.PbrAssetId, TEXT("pbr-1"));
	EXPECT_EQ(Watch.AssetPath, TEXT("/Game/Tesku/Props/Chair"));
	EXPECT_EQ(Watch.MeshAssetId, TEXT("mesh-1"));
	// The watch holds the mesh node's id, which ties a later finished package to the same place in
	// the graph.
	EXPECT_EQ(Utf8(Watch.NodeId), Detail(*Job, TEXT("mesh_node_id")));
	FString File;
	// The watch must also be in the state file, not just in memory. The space after the colon in
	// the searched text is part of the file's format.
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *FTeskuMintWatcher::StatePath()));
	EXPECT_NE(Utf8(File).find("\"pbr_asset_id\": \"pbr-1\""), std::string::npos) << Utf8(File);
	EXPECT_TRUE(IFileManager::Get().FileExists(*Imports[0].UsdPath));
}

TEST_F(FCreatePipelineTest, NoWatchWithoutAnAssetPathAndAMintTimeOutGoesOn)
{
	HoldImage(false);
	// Without an asset path the watcher would not know which asset to replace, so no watch may be
	// added.
	HookReply = "{}";
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(false));
	Files.Put("model.usdz", "early bytes");
	const TSharedRef<FTeskuJob> Early = Finished(Create(false));
	ASSERT_EQ(Early->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Early->GetError().Message);
	EXPECT_FALSE(Early->GetResult()->GetBoolField(TEXT("mint_watch")));
	EXPECT_TRUE(FTeskuMintWatcher::Get().GetWatches().IsEmpty());
	// The message counts at least one object even though the reply names no actors and the
	// result's list is empty.
	EXPECT_EQ(Utf8(Early->GetMessage()), "Done. Imported 1 object(s). Early copy: no real-world scale, description or physics yet.");
	EXPECT_EQ(Early->GetResult()->GetArrayField(TEXT("objects")).Num(), 0);

	// The mint wait runs out, but the package link names the finished package: it counts as minted.
	HookReply = R"({"asset_path":"/Game/Tesku/Props/Chair"})";
	// So short that the mint wait runs out while the asset still says "in_progress".
	Generate().Timings.MintTimeoutSeconds = 0.2;
	ScriptRuns("mesh-2", "pbr-1");
	// The mint state says "not yet" to the end; the package link already names the finished package.
	const std::string NotYet = PackageJson(false);
	const std::string Finished = PackageJson(true);
	// Both questions use the same route and differ only in the query: with format=usdz the
	// finished package is named, without it the asset is still in progress.
	Service.Route("GET", FFakeStudio::Api("/assets/:id"), [NotYet, Finished](const FFakeRequest& Request)
		{ return FFakeResponse::Json(200, Request.QueryParam("format") == "usdz" ? Finished : NotYet); });
	// The local string named Finished hides the fixture's method, so the call has to name the base
	// class.
	const TSharedRef<FTeskuJob> TimedOut = FGenerateTest::Finished(Create(true));
	ASSERT_EQ(TimedOut->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(TimedOut->GetError().Message);
	EXPECT_TRUE(HasLine(LogLines(*TimedOut),
		"WARNING Tesku has not minted it yet, so the early copy is imported instead. " + Utf8(FTeskuGenerateService::NotMintedDetail())));
	// What was really downloaded decides "minted", not the result of the wait. The warning from
	// the wait stays in the log, but no watch is added and the closing message says minted.
	EXPECT_TRUE(TimedOut->GetResult()->GetBoolField(TEXT("minted")));
	EXPECT_FALSE(TimedOut->GetResult()->GetBoolField(TEXT("mint_watch")));
	EXPECT_TRUE(FTeskuMintWatcher::Get().GetWatches().IsEmpty());
	EXPECT_EQ(Utf8(TimedOut->GetMessage()), "Done. Imported 1 object(s). Minted.");
}

TEST_F(FCreatePipelineTest, ASecondRunOnTheSameImageReusesTheMeshNode)
{
	HoldImage(false);
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	Files.Put("model.usdz", "bytes");
	Finished(Create(false));
	// Counts after the first run, taken as the base so that only what the second run adds is
	// compared.
	const size_t Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").size();
	const size_t Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links").size();

	// The options request is answered late, so the test looks at the job while it waits.
	Service.Enqueue("PUT", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes/:n/generation-3d-options"), FFakeResponse::Json(200, "{}").WithDelay(1.0));
	ScriptRuns("mesh-2", "pbr-1");
	const FTeskuGenerateService::FJobResult Second = Create(false);
	ASSERT_TRUE(Second.HasValue());
	// Two such requests in all: one from the first run and the delayed one of this run, which is
	// now open. This is the moment to look at the bar before the mesh run exists.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return CountSeen("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-3d-options") == 2; }, 10.0));
	EXPECT_FLOAT_EQ(Second.GetValue()->GetProgress(), 0.0f) << "nothing before the mesh run moved the bar";
	EXPECT_EQ(Utf8(Second.GetValue()->GetMessage()), "Generating mesh...");
	// The mesh run's first poll is answered late: the bar shows the run's own fraction meanwhile.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"), FFakeResponse::Json(200, R"({"execution_id":"late","status":"RUNNING"})").WithDelay(0.5));
	ASSERT_TRUE(UE::Testing::PumpUntil([&Second]() { return Second.GetValue()->GetProgress() > 0.0f; }, 10.0));
	// The delayed poll keeps the bar at its first value long enough to be read. The reused node
	// must not have added a step of its own before it.
	EXPECT_FLOAT_EQ(Second.GetValue()->GetProgress(), 0.10f) << "the first fraction after the start is the mesh run's";
	Finished(Second);
	ASSERT_EQ(Second.GetValue()->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Second.GetValue()->GetError().Message);
	// Only the PBR node and its link are new.
	EXPECT_EQ(Seen("POST", "/mcp/projects/:p/graphs/:g/nodes").size(), Nodes + 1);
	EXPECT_EQ(Seen("POST", "/mcp/projects/:p/graphs/:g/links").size(), Links + 1);
	// The job reports the same node that the state kept from the first run.
	EXPECT_EQ(Detail(*Second.GetValue(), TEXT("mesh_node_id")), Utf8(Generate().GetState().MeshNodeId));
}

// A run that fails on the service ends the job as failed, with the service's code and text both in
// the message and as separate details, so callers need not take the message apart.
TEST_F(FCreatePipelineTest, AFailedMeshRunLeavesItsRecordInTheDetails)
{
	HoldImage(false);
	FFakeStudio::FRunScript Failed;
	Failed.Statuses = {"RUNNING", "FAILED"};
	Failed.ErrorCode = "MESH_ERROR";
	Failed.ErrorMessage = "no mesh";
	Fake.ScriptNextRun(Failed);
	const TSharedRef<FTeskuJob> Job = Finished(Create(false));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "run_failed");
	EXPECT_EQ(Utf8(Job->GetError().Message), "Mesh generation failed: no mesh (MESH_ERROR)");
	// The details name the stage that failed, and below them the run's id must be kept as well, so
	// the failed run can be found again.
	EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), "mesh");
	EXPECT_EQ(Detail(*Job, TEXT("execution_status")), "FAILED");
	EXPECT_EQ(Detail(*Job, TEXT("error_code")), "MESH_ERROR");
	EXPECT_EQ(Detail(*Job, TEXT("error_message")), "no mesh");
	EXPECT_NE(Detail(*Job, TEXT("mesh_execution_id")), "<none>");
	EXPECT_EQ(Utf8(Generate().GetCreateStatus()), "Failed. Mesh generation failed: no mesh (MESH_ERROR)");
	EXPECT_TRUE(Generate().IsCreateFailed());
	EXPECT_TRUE(Generate().GetState().MeshNodeId.IsEmpty()) << "no mesh node to reuse";
}

TEST_F(FCreatePipelineTest, WithoutAnImportHookTheRunFailsAndKeepsThePackage)
{
	HoldImage(false);
	// Everything before the import still works, so the run reaches its last step and fails only
	// there.
	Generate().ImportHook = nullptr;
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	Files.Put("model.usdz", "bytes");
	const TSharedRef<FTeskuJob> Job = Finished(Create(false));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Message), "Import failed: No import pipeline is registered.");
	EXPECT_EQ(Utf8(Job->GetError().Code), "internal_error");
	EXPECT_EQ(Job->GetError().Kind, ETeskuErrorKind::Internal);
	// The package was stored before the hand-off was tried, so the failed import does not cost the
	// download.
	EXPECT_TRUE(IFileManager::Get().FileExists(*FTeskuConfig::Effective().Storage().AssetUsdzPath(TEXT("Props"), TEXT("pbr-1"))));
}

TEST_F(FCreatePipelineTest, AProjectThatIsGoneMidRunFailsAsMissing)
{
	HoldImage(false);
	// This answer is used for one request only. It hits the step after the mesh node was made, so
	// the project disappears in the middle of the run and not at its start.
	Service.Enqueue("PUT", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes/:n/generation-3d-options"),
		FFakeResponse::Error(404, "PROJECT_NOT_FOUND", "Project not found"));
	const TSharedRef<FTeskuJob> Job = Finished(Create(false));
	EXPECT_EQ(Utf8(Job->GetError().Code), "project_missing");
	EXPECT_EQ(Utf8(Job->GetError().Message), "\"Props\" is no longer in your Tesku account. Choose another project, or create one.");
	// The save target is cleared too, so the next run does not aim at the missing project again.
	EXPECT_TRUE(Generate().SaveTarget().ProjectId.IsEmpty());
}

TEST_F(FCreatePipelineTest, ACancelKeepsTheNodesAndWhatWasStored)
{
	HoldImage();
	FFakeStudio::FRunScript Endless;
	// With no final status in the script the run does not end by itself, so the cancel is the only
	// way out.
	Endless.Statuses = {"RUNNING"};
	Fake.ScriptNextRun(Endless);
	const FTeskuGenerateService::FJobResult Started = Create(false);
	ASSERT_TRUE(Started.HasValue());
	// The cancel has to wait for the first poll: by then the image has been moved, the mesh node
	// made and the run started, which is what the checks below look for.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return CountSeen("GET", "/mcp/executions/:id") > 0; }, 10.0));
	FTeskuJobManager::Get().Cancel(Started.GetValue()->Id);
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Utf8(Generate().GetCreateStatus()), "Cancelled.");
	// Cancelling is a choice and not a failure, so the status text changes but the failed flag
	// stays off.
	EXPECT_FALSE(Generate().IsCreateFailed());
	EXPECT_FALSE(Fake.NodeJson(TargetId, "root", Detail(*Job, TEXT("mesh_node_id"))).empty()) << "nodes stay on the service";
	EXPECT_EQ(Utf8(Generate().GetState().ProjectId), TargetId) << "the moved image stays recorded";
	EXPECT_EQ(Seen("DELETE", "/*").size(), 0u);
}

TEST_F(FCreatePipelineTest, ADownloadWithoutATotalSendsNoPercentages)
{
	HoldImage(false);
	// 40000 bytes in pieces of 4000 make ten pieces, 0.03 s apart, so the download lasts long
	// enough for its messages to be seen.
	const std::string Package(40000, 'u');
	for (const bool bTotal : {true, false})
	{
		ScriptRuns();
		Fake.SetAsset("pbr-1", PackageJson(true));
		FFakeResponse Slow = FFakeResponse::Bytes(Package).InChunks(4000, 0.03);
		// Without the length the total is unknown and no share can be worked out.
		if (!bTotal) { Slow.WithoutContentLength(); }
		Files.Server().Enqueue("GET", "/files/:name", Slow);
		const FTeskuGenerateService::FJobResult Started = Create(false);
		ASSERT_TRUE(Started.HasValue());
		std::set<std::string> Messages;
		// Collects each message seen while pumping, because a progress text is soon replaced by
		// the next. The result is not checked here; the status check after it fails if the limit
		// ran out.
		UE::Testing::PumpUntil([&]()
			{
				Messages.insert(Utf8(Started.GetValue()->GetMessage()));
				return Started.GetValue()->bFinalized.load();
			},
			30.0);
		ASSERT_EQ(Started.GetValue()->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Started.GetValue()->GetError().Message);
		const bool bPercent = std::any_of(Messages.begin(), Messages.end(), [](const std::string& Text) { return Text.find('%') != std::string::npos; });
		EXPECT_EQ(bPercent, bTotal) << (bTotal ? "with a total" : "without a total");
		FString Written;
		FFileHelper::LoadFileToString(Written, *Imports.back().UsdPath);
		// The content is plain ASCII, so the number of characters equals the number of bytes and a
		// cut-off file would show.
		EXPECT_EQ(Written.Len(), (int32)Package.size());
	}
}

TEST_F(FCreatePipelineTest, WithoutAnImageTheImageRunsFirstAndItsEndStartsTheRun)
{
	// Two characters are one short of the least allowed, so neither an image run nor a waiting
	// Create may begin.
	Generate().SetPrompt(TEXT("ab"), false);
	const FTeskuGenerateService::FJobResult Short = Create(false);
	ASSERT_TRUE(Short.HasError());
	EXPECT_EQ(Utf8(Short.GetError().Code), "prompt_short");
	EXPECT_EQ(Utf8(Short.GetError().Message), "Generate or upload an image, or enter a prompt of at least 3 characters to make one.");
	EXPECT_FALSE(Access::HasPendingCreate());

	Generate().SetPrompt(TEXT("a red chair"), false);
	ScriptImage("img-new");
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	Files.Put("model.usdz", "bytes");
	// The job returned is the image run's, not the create run's; that one starts when this job
	// ends.
	const FTeskuGenerateService::FJobResult Image = Create(false);
	ASSERT_TRUE(Image.HasValue());
	EXPECT_EQ(Utf8(Image.GetValue()->Kind), "generate_image");
	EXPECT_TRUE(Generate().IsCreateWaitingForImage());
	EXPECT_EQ(Utf8(Generate().StateJson()->GetStringField(TEXT("create_status"))), "Making the image from your prompt first; the 3D asset starts when it is ready.");
	// A second Create is refused while the image is being made, and the one already waiting must
	// stay in place.
	const FTeskuGenerateService::FJobResult Again = Create(false);
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Utf8(Again.GetError().Message), "An image is already being made. Create 3D asset again once it is ready.");
	EXPECT_TRUE(Access::HasPendingCreate());

	Finished(Image);
	EXPECT_FALSE(Access::HasPendingCreate());
	// The create job is started by the service, so the test has no handle to it and watches the
	// status text instead. Checking only that nothing runs could succeed in the gap before it
	// starts.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !FTeskuGenerateService::Get().IsCreateRunning() && !FTeskuGenerateService::Get().GetCreateStatus().IsEmpty()
		&& FTeskuGenerateService::Get().GetCreateStatus().StartsWith(TEXT("Done.")); }, 30.0));
	ASSERT_EQ(Imports.size(), 1u);
	// The mesh run must use the image that was just made.
	EXPECT_EQ(ObjectOf(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0].Body)->GetStringField(TEXT("image_asset_id")), TEXT("img-new"));
}

TEST_F(FCreatePipelineTest, TheImageRunsEndDecidesWhatBecomesOfTheWaitingRun)
{
	Generate().SetPrompt(TEXT("a red chair"), false);
	struct FCase
	{
		const char* Name;
		int32 Outcome; // 0 cancelled, 1 failed, 2 ready while another Create runs
		const char* CreateStatus;
		bool bCreateFailed;
	};
	// Two rows end the image run badly; in the last one it succeeds but the Create key is held by
	// another job. In all three the waiting run must be dropped with a text that says why.
	const FCase Cases[] = {
		{"cancelled", 0, "Cancelled before the 3D asset started.", false},
		{"failed", 1, "Failed. The image for the 3D asset could not be made: Image generation failed: refused (SAFETY)", true},
		{"ready while busy", 2, "Failed. The image is ready, but the 3D asset could not start: A Create run is already in progress.", true},
	};
	for (const FCase& Case : Cases)
	{
		// The image from an earlier row must not be found, or Create would go straight to the mesh
		// run.
		Access::State().ImageAssetId.Empty();
		FFakeStudio::FRunScript Run;
		// The cancelled row keeps running until it is stopped. The others poll twice before their
		// last status, which for row 1 is FAILED and for row 2 SUCCEEDED.
		Run.Statuses = Case.Outcome == 0 ? std::vector<std::string>{"RUNNING"} : std::vector<std::string>{"RUNNING", "RUNNING", Case.Outcome == 1 ? "FAILED" : "SUCCEEDED"};
		Run.ErrorCode = "SAFETY";
		Run.ErrorMessage = "refused";
		Run.OutputAssetId = "img-new";
		Fake.ScriptNextRun(Run);
		Fake.SetAsset("img-new", "{\"download_url\":\"" + Files.Put("img-new", PngBytes()) + "\"}");
		const FTeskuGenerateService::FJobResult Image = Create(false);
		ASSERT_TRUE(Image.HasValue()) << Case.Name;
		std::atomic<bool> bRelease{false};
		TSharedPtr<FTeskuJob> Holder;
		// Holds the key of Create runs, so the automatic start finds it taken. It begins after the
		// image run, so that only this start is refused and not the Create above.
		if (Case.Outcome == 2) { Holder = JobTest::StartJob(TEXT("holder"), JobTest::WaitsFor(bRelease), FTeskuGenerateService::BusyKey()); }
		if (Case.Outcome == 0)
		{
			ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return CountSeen("GET", "/mcp/executions/:id") > 0; }, 10.0));
			FTeskuJobManager::Get().Cancel(Image.GetValue()->Id);
		}
		Finished(Image);
		EXPECT_FALSE(Generate().IsCreateWaitingForImage()) << Case.Name;
		// Let go only after the image run's finish has tried to start the 3D run; earlier, that
		// start could have succeeded.
		bRelease = true;
		// The holder's work refers to the local flag, so it must be over before the loop body
		// leaves scope.
		if (Holder.IsValid()) { JobTest::WaitFinalized(Holder.ToSharedRef()); }
		WaitJobs();
		// The holder ended without the service: the texts are the image run's finish's.
		EXPECT_EQ(Utf8(Generate().GetCreateStatus()), Case.CreateStatus) << Case.Name;
		EXPECT_EQ(Generate().IsCreateFailed(), Case.bCreateFailed) << Case.Name;
		// In none of the rows may a mesh run have been sent; the requests add up over the rows, so
		// the count stays 0 throughout.
		EXPECT_EQ(Seen("POST", "/mcp/executions/generate-3d-mesh-image").size(), 0u) << Case.Name;
	}
}

TEST_F(FCreatePipelineTest, AQueuedRunStartsAtOnceWhenIdleOrWhenTheRunBeforeItEnds)
{
	HoldImage(false);
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	Files.Put("model.usdz", "bytes");
	// With nothing running, queueing amounts to starting: position 0 and "started" true. The given
	// name is used for the label.
	const auto Idle = Generate().QueueCreate3dAsset({}, FString(), 0, FString(), true, TEXT("Chair"), FString(), FTeskuConditionRequest());
	ASSERT_TRUE(Idle.HasValue()) << Utf8(Idle.GetError().Message);
	EXPECT_EQ(Keys(Idle.GetValue()), (std::vector<std::string>{"queued", "queue_id", "label", "detail", "position", "started", "message"}));
	EXPECT_EQ(Idle.GetValue()->GetNumberField(TEXT("position")), 0);
	EXPECT_TRUE(Idle.GetValue()->GetBoolField(TEXT("started")));
	EXPECT_EQ(Idle.GetValue()->GetStringField(TEXT("message")), TEXT("Nothing was running, so it started now."));
	EXPECT_EQ(Idle.GetValue()->GetStringField(TEXT("label")), TEXT("Create 3D asset: Chair"));
	EXPECT_TRUE(Generate().IsCreateRunning());

	// Behind the running one: it waits, with the image of this moment.
	ScriptRuns("mesh-2", "pbr-1");
	EXPECT_TRUE(Generate().MustQueueCreate());
	const auto Behind = Generate().QueueCreate3dAsset({}, FString(), 0, FString(), true, FString(), FString(), FTeskuConditionRequest());
	ASSERT_TRUE(Behind.HasValue()) << Utf8(Behind.GetError().Message);
	EXPECT_EQ(Behind.GetValue()->GetNumberField(TEXT("position")), 1);
	EXPECT_FALSE(Behind.GetValue()->GetBoolField(TEXT("started")));
	EXPECT_EQ(Behind.GetValue()->GetStringField(TEXT("message")), TEXT("Added to the queue (1 waiting). It starts when the current run finishes."));
	// No name was given, so the label falls back to the chosen image's label.
	EXPECT_EQ(Behind.GetValue()->GetStringField(TEXT("label")), TEXT("Create 3D asset: a red chair"));
	// Changed after queueing on purpose: the waiting run must still use the image chosen when it
	// was queued, img-1.
	Access::State().ImageAssetId = TEXT("img-later");

	// Two imports mean that the queued run started by itself after the first one ended.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Imports.size() == 2; }, 60.0));
	WaitJobs();
	const std::vector<FFakeRequest> MeshRuns = Seen("POST", "/mcp/executions/generate-3d-mesh-image");
	ASSERT_EQ(MeshRuns.size(), 2u);
	EXPECT_EQ(ObjectOf(MeshRuns[1].Body)->GetStringField(TEXT("image_asset_id")), TEXT("img-1")) << "the request built when queued";
	EXPECT_EQ(FTeskuRunQueue::Get().CountFor(FTeskuGenerateService::BusyKey()), 0);
}

TEST_F(FCreatePipelineTest, InTheDefaultModeTheRunFindsItsProjectBeforeItsFirstRequest)
{
	// Leaves no project chosen and turns the default mode on, so the run has to find or make one
	// itself.
	UTeskuProjectUserState::Get()->SaveToProjectId.Empty();
	UTeskuProjectUserState::Get()->bSaveToDefault = true;
	HoldImage();
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	Files.Put("model.usdz", "bytes");
	const TSharedRef<FTeskuJob> Job = Finished(Create(false));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const std::string Made = Utf8(Generate().SaveTarget().ProjectId);
	ASSERT_FALSE(Made.empty());
	EXPECT_EQ(Generate().SaveTarget().Name, TEXT("Unreal 1"));
	for (const FFakeRequest& Request : Service.Requests())
	{
		// A double slash after "projects" would mean that a request was built while the project id
		// was still empty.
		EXPECT_EQ(Request.Path.find("/projects//"), std::string::npos) << Request.Path;
		if (Request.Path.find("/executions/") != std::string::npos && Request.Verb == "POST")
		{
			// The starts of the runs carry the project in their body, where an empty id would not
			// show in the path.
			EXPECT_EQ(Utf8(ObjectOf(Request.Body)->GetStringField(TEXT("project_id"))), Made);
		}
	}
	EXPECT_EQ(NodeTypes().front(), "image@0,400") << "the image is moved into the project found";
}

TEST_F(FCreatePipelineTest, AnImportThatCannotReachTheEditorInTimeFailsAndNeverRunsLater)
{
	HoldImage(false);
	ScriptRuns();
	Fake.SetAsset("pbr-1", PackageJson(true));
	// Keeps the job's wait for the game thread short, so the test can outlast it.
	FTeskuGenerateService::ImportMainTimeoutSeconds = 0.3;
	std::atomic<bool> bRelease{false};
	// Holds the download open until the test is ready to stop pumping. The flag is shared by
	// reference and is atomic because the server answers on a thread of its own.
	Files.Server().Route("GET", "/files/:name", [&bRelease](const FFakeRequest&)
		{
			while (!bRelease.load()) { FPlatformProcess::Sleep(0.002f); }
			return FFakeResponse::Bytes("package");
		});
	const FTeskuGenerateService::FJobResult Started = Create(false);
	ASSERT_TRUE(Started.HasValue());
	// Pumping has to go on until the download has been asked for, since the earlier steps may need
	// the game thread. After that only the import hand-off is left to need it.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !Files.Requests().empty(); }, 30.0));
	// From here the game thread is held: nothing is pumped until the job has given up.
	bRelease = true;
	// Sleeps up to 1000 times 10 ms, far longer than the 0.3 s limit, without running a
	// game-thread task. The job can therefore only reach its end by giving up on the hand-off.
	for (int32 Wait = 0; Wait < 1000 && !Started.GetValue()->IsTerminal(); ++Wait) { FPlatformProcess::Sleep(0.01f); }
	ASSERT_TRUE(Started.GetValue()->IsTerminal());
	Finished(Started);
	EXPECT_EQ(Started.GetValue()->GetError().Kind, ETeskuErrorKind::Timeout);
	EXPECT_EQ(Utf8(Started.GetValue()->GetError().Message), "Import failed: " + Utf8(FTeskuJobContext::MainThreadTimeoutMessage()));
	// Runs whatever is still queued for the game thread. A hand-off that had not been withdrawn
	// would call the hook now and add an entry to Imports.
	UE::Testing::PumpFor(0.2);
	EXPECT_TRUE(Imports.empty()) << "the hand-off never runs after the job gave up on it";
}
