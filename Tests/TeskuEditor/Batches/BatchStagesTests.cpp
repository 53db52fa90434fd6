// The scene stages of a batch against the fake service when things go wrong: a failure after any
// recorded step makes nothing twice, lost run answers (also connections that close before any
// answer) are found or sent again as the stage allows, and a batch without a session pauses until
// a key is set and it is resumed.
#include "Batches/BatchTest.h"
#include "KeptConnections.h"

namespace
{
	// Drives a batch through its tools against the scripted service and judges it by two things:
	// the item state it settles in and the number of requests the service recorded. Each test
	// queues its scripted runs and failures first, then submits, since the engine starts work on
	// submission, and then pumps until the expected state shows. Two kinds of failure are kept
	// apart: an answer enqueued in place of the real one, where no run exists, and a lost answer,
	// where the run did start. The helpers build the one-item request, read the item's state and
	// count requests.
	class FBatchStagesTest : public FBatchTest
	{
	protected:
		// The pieces are joined without escaping, so Crop must be a path that can stand in a JSON
		// string as it is. Extra lands after the review list and therefore has to begin with a
		// comma.
		std::string ImageItem(const std::string& Crop, const char* Extra = "") const
		{
			return "{\"items\": [{\"key\": \"lamp\", \"pipeline\": \"scene_asset\", \"prompt\": \"a desk lamp\", \"crop_path\": \"" + Crop +
				"\", \"stop_at\": \"image\", \"review\": []" + Extra + "}]}";
		}

		FString Submit(const std::string& Request) { return Ok(TEXT("batch_submit"), Request)->GetStringField(TEXT("batch_id")); }

		std::string ItemState(const FString& BatchId) { return Utf8(FTeskuParams::Str(ItemOf(BatchId, "lamp"), TEXT("state"), FString())); }

		// Samples the state between pumps and gives up after 60 seconds with false. A state the
		// item only passes through can be missed, so wait for ones it rests in, such as succeeded
		// or held.
		bool WaitState(const FString& BatchId, const char* State)
		{
			return UE::Testing::PumpUntil([&]() { return ItemState(BatchId) == State; }, 60.0);
		}

		// Counts requests received, including those answered with an error, so a retried step
		// counts twice. A placeholder such as :kind in the pattern covers the different run kinds
		// together.
		size_t Count(const char* Verb, const char* Pattern) const { return Seen(Verb, Pattern).size(); }
	};
}

// Fails one preparation step per round with a single 503 and expects the item to recover by
// itself. Steps that had already succeeded must not be repeated, because a second upload, node or
// link would be left over in the graph.
TEST_F(FBatchStagesTest, AFailureAfterAnyStepIsRetriedWithoutDoingAnythingTwice)
{
	// The start of the run is left out on purpose: repeating it could start a second run, so a
	// lost start follows other rules, which the tests below cover.
	const char* const Steps[][2] = {
		{"POST", "/mcp/v2/uploads"},
		{"POST", "/mcp/projects/:p/graphs/:g/nodes"},
		{"PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/image"},
		{"PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode"},
		{"POST", "/mcp/projects/:p/graphs/:g/links"},
	};
	int32 Round = 0;
	for (const auto& Step : Steps)
	{
		// The counts below are absolute, so requests of the previous round have to go first.
		Service.ClearRequests();
		// Round is raised inside this call, so the first round writes lamp0.png but scripts img-1
		// and ref1.png. The names differ from round to round either way.
		const std::string Crop = WriteCrop(("lamp" + std::to_string(Round++) + ".png").c_str(), 12, 12);
		Fake.ScriptImageRun("img-" + std::to_string(Round), Files.Put("ref" + std::to_string(Round) + ".png", "\x89PNG-ref"));
		// Only the next matching request gets this answer; the retry reaches the fake studio as
		// usual. It has to be queued before the submission, or the step could already be over.
		Service.Enqueue(Step[0], FFakeStudio::Api(Step[1]), FFakeResponse::Error(503, "busy", "Try again."));
		const FString BatchId = Submit(ImageItem(Crop));
		ASSERT_TRUE(WaitState(BatchId, "succeeded")) << Step[0] << " " << Step[1] << ": " << ItemState(BatchId);
		// Takes the one deliberately failed request off the count of the step that failed. When
		// the link step fails, two link requests arrive and 2 - 1 = 1, while the other steps are
		// compared unchanged.
		auto Made = [&](const char* Verb, const char* Pattern) { return Count(Verb, Pattern) - (std::string(Step[1]) == Pattern && std::string(Step[0]) == Verb ? 1 : 0); };
		EXPECT_EQ(Made("POST", "/mcp/v2/uploads"), 1u) << Step[1];
		// An image item builds two nodes. If node creation is the failing step, the service sees
		// three requests and 3 - 1 = 2.
		EXPECT_EQ(Made("POST", "/mcp/projects/:p/graphs/:g/nodes"), 2u) << Step[1];
		EXPECT_EQ(Made("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/image"), 1u) << Step[1];
		EXPECT_EQ(Made("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/generation-mode"), 1u) << Step[1];
		EXPECT_EQ(Made("POST", "/mcp/projects/:p/graphs/:g/links"), 1u) << Step[1];
		EXPECT_EQ(Count("POST", "/mcp/executions/image-generation"), 1u) << Step[1];
	}
}

// Here the start is carried out and only its answer is replaced by a 503. A second start would
// make a second run, so the item has to recover the first one from its node in the graph.
TEST_F(FBatchStagesTest, ALostRunAnswerIsFoundOnItsNode)
{
	const std::string Crop = WriteCrop("lamp.png", 12, 12);
	FFakeStudio::FRunScript Image;
	Image.OutputAssetId = "img-lost";
	Image.ShowOnNodeFromGraphRead = 1;
	Fake.ScriptNextRun(Image);
	Fake.SetAsset("img-lost", "{\"id\":\"img-lost\",\"download_url\":\"" + Files.Put("lost.png", "\x89PNG-lost") + "\"}");
	// Unlike an enqueued error, this lets the studio take the request and use up the scripted run
	// before the answer is swapped.
	Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", FFakeResponse::Error(503, "busy", "Lost."));
	const FString BatchId = Submit(ImageItem(Crop));
	ASSERT_TRUE(WaitState(BatchId, "succeeded")) << ItemState(BatchId);
	EXPECT_EQ(Count("POST", "/mcp/executions/image-generation"), 1u) << "one run, found on the node";
}

TEST_F(FBatchStagesTest, ARunStartWhoseConnectionClosesBeforeItsAnswerStartsOneRunThatTheItemGoesOnWith)
{
	// The service took the run and the connection closed before any answer: the item is
	// uncertain, finds the run on its node and goes on with it.
	struct FCase
	{
		const char* Kind;
		std::string Request;
	};
	// One request for each kind of run. The mesh and PBR items start at their own stage with the
	// ids of earlier results given, so the only run each case starts is the one whose answer is
	// lost.
	const FCase Cases[] = {
		{"image-generation", ImageItem(WriteCrop("lamp.png", 12, 12))},
		{"generate-3d-mesh-image",
			R"({"items": [{"key": "lamp", "pipeline": "scene_asset", "start_at": "mesh", "stop_at": "mesh", "generation_node_id": "gen-1", "image_asset_id": "img-1", "review": []}]})"},
		{"pbr", R"({"items": [{"key": "lamp", "pipeline": "scene_asset", "start_at": "pbr", "mesh_node_id": "mesh-n", "mesh_asset_id": "mesh-a", "review": []}]})"},
	};
	// Also where the start goes on a connection an earlier request kept, and the transport would
	// send it again.
	for (const bool bOnAKeptConnection : {false, true})
	{
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Case.Kind) + (bOnAKeptConnection ? ", on a kept connection" : ", on a connection of its own"));
			// Holds for one case only: it is made anew for each pass of the loop and ends with it.
			const FRequestsOnKeptConnections Reuse(bOnAKeptConnection);
			// Requests are not cleared between the six cases, so each one is measured against the
			// count before it.
			const size_t StartsBefore = Count("POST", "/mcp/executions/:kind");
			FFakeStudio::FRunScript Run;
			Run.OutputAssetId = std::string("out-") + Case.Kind;
			Run.ShowOnNodeFromGraphRead = 1;
			Fake.ScriptNextRun(Run);
			Fake.SetAsset(Run.OutputAssetId, "{\"id\":\"" + Run.OutputAssetId + "\",\"download_url\":\"" + Files.Put(Run.OutputAssetId + ".png", "\x89PNG-out") + "\"}");
			Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", FFakeResponse::Dropped());
			// No engine may exist before the first submission, in which case the count starts from
			// 0. Later cases start from the running total, so the check below is on the increase.
			const TSharedPtr<FTeskuBatchEngine> Before = FTeskuBatches::Get().Current();
			const int32 Reconciled = Before.IsValid() ? Before->ReconcileCount.load() : 0;

			const FString BatchId = Submit(Case.Request);
			ASSERT_TRUE(WaitState(BatchId, "succeeded")) << ItemState(BatchId);
			const std::vector<FFakeRequest> Starts = Seen("POST", "/mcp/executions/:kind");
			ASSERT_EQ(Starts.size(), StartsBefore + 1) << "one start, whose run the item went on with";
			// Proves that the case really used the kind of connection it is named for; otherwise
			// the kept-connection half could pass without testing a resend by the transport.
			EXPECT_EQ(CameOnAKeptConnection(Service, Starts.back()), bOnAKeptConnection);
			EXPECT_EQ(FTeskuBatches::Get().Current()->ReconcileCount.load(), Reconciled + 1) << "uncertain, and found on the node";
		}
	}
}

// Looking at the node finds no run, so the start is repeated. Two starts against one node and one
// link show that the repeat used the node already built.
TEST_F(FBatchStagesTest, ALostPbrAnswerWithoutARunIsSentAgainOnTheSameNode)
{
	FFakeStudio::FRunScript Pbr;
	Pbr.OutputAssetId = "pbr-9";
	Fake.ScriptNextRun(Pbr);
	// Not carried out: the node shows no run, and PBR may be sent again on it.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/pbr"), FFakeResponse::Error(503, "busy", "Lost."));
	const FString BatchId = Submit(R"({"items": [{"key": "lamp", "pipeline": "scene_asset", "start_at": "pbr", "mesh_node_id": "mesh-n", "mesh_asset_id": "mesh-a", "review": []}]})");
	ASSERT_TRUE(WaitState(BatchId, "succeeded")) << ItemState(BatchId);
	EXPECT_EQ(Count("POST", "/mcp/executions/pbr"), 2u);
	EXPECT_EQ(Count("POST", "/mcp/projects/:p/graphs/:g/nodes"), 1u);
	EXPECT_EQ(Count("POST", "/mcp/projects/:p/graphs/:g/links"), 1u);
	const TSharedPtr<FJsonObject> Outputs = FTeskuParams::Obj(FTeskuParams::Obj(FTeskuParams::Obj(ItemOf(BatchId, "lamp"), TEXT("stages")), TEXT("pbr")), TEXT("outputs"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Outputs, TEXT("pbr_asset_id"), FString())), "pbr-9") << JsonText(ItemOf(BatchId, "lamp"));
}

// Unlike PBR, a mesh start with no run to be found is not repeated automatically. The item rests
// in held until a retry is asked for, and that retry builds a fresh node instead of reusing the
// first.
TEST_F(FBatchStagesTest, ALostMeshAnswerWithoutARunIsHeldAndARetryBuildsANewNodeInTheRow)
{
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/generate-3d-mesh-image"), FFakeResponse::Error(503, "busy", "Lost."));
	const FString BatchId = Submit(
		R"({"items": [{"key": "lamp", "pipeline": "scene_asset", "row": 3, "start_at": "mesh", "stop_at": "mesh", "generation_node_id": "gen-1", "image_asset_id": "img-1", "review": []}]})");
	ASSERT_TRUE(WaitState(BatchId, "held")) << ItemState(BatchId);
	EXPECT_EQ(Count("POST", "/mcp/executions/generate-3d-mesh-image"), 1u) << "never sent again by itself";

	FFakeStudio::FRunScript Mesh;
	Mesh.OutputAssetId = "mesh-2";
	Fake.ScriptNextRun(Mesh);
	// The item can be looked up by its key, but the retry is given the id the engine assigned, so
	// that is read first.
	const FString ItemId = FTeskuParams::Str(ItemOf(BatchId, "lamp"), TEXT("id"), FString());
	Ok(TEXT("batch_control"), "{\"batch_id\": \"" + Utf8(BatchId) + "\", \"action\": \"retry\", \"item_ids\": [\"" + Utf8(ItemId) + "\"]}");
	ASSERT_TRUE(WaitState(BatchId, "succeeded")) << ItemState(BatchId);
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 2u);
	// Nodes[0] belongs to the held attempt and Nodes[1] to the retry. The item asked for row 3,
	// and the new node must still be placed in that row, at y 1200.
	EXPECT_EQ(JsonText(Json(Nodes[1].Body)->GetObjectField(TEXT("position"))), R"({"x":800,"y":1200})");
	EXPECT_EQ(Count("POST", "/mcp/executions/generate-3d-mesh-image"), 2u);
}

TEST_F(FBatchStagesTest, WithoutASessionTheBatchPausesUntilAKeyAndAResume)
{
	// The operations are first used directly, without an engine. Before signing in, a poll must
	// fail as Systemic, the kind that concerns the whole batch and not one item, and without
	// sending a request.
	FTeskuEditorBatchOperations Operations(FilesFolder());
	FTeskuBatchStageContext Context;
	Context.Stage = TEXT("image");
	TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> Polled = Operations.Poll(Context, TEXT("run-1"));
	ASSERT_TRUE(Polled.HasError());
	EXPECT_EQ(Polled.GetError().Kind, ETeskuBatchFailureKind::Systemic);
	EXPECT_EQ(Utf8(Polled.GetError().Message), "No API session: set the API key, then resume the batch.");
	Operations.SignIn();
	TValueOrError<FString, FTeskuBatchFailure> Found = Operations.Reconcile(Context);
	ASSERT_TRUE(Found.HasValue());
	EXPECT_EQ(Utf8(Found.GetValue()), "") << "no node recorded: nothing to look at";
	EXPECT_EQ(Service.Count(), 0u);

	// The engine starts (and signs in) while no key is set; the key comes before the submission.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	// The order matters: the engine is created while the key is empty, so it has no session.
	// Setting the key afterwards does not give it one, which is why the batch below still pauses.
	ASSERT_TRUE(FTeskuBatches::Get().Engine(true).HasValue());
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TestKey}});
	const std::string Crop = WriteCrop("lamp.png", 12, 12);
	Fake.ScriptImageRun("img-k", Files.Put("k.png", "\x89PNG-k"));
	const FString BatchId = Submit(ImageItem(Crop));
	const TSharedPtr<FJsonObject> Paused =
		StatusWhen(BatchId, [](const TSharedPtr<FJsonObject>& Status) { return FTeskuParams::Str(Status, TEXT("state"), FString()) == TEXT("paused"); });
	EXPECT_EQ(Utf8(FTeskuParams::Str(Paused, TEXT("paused_reason"), FString())), "No API session: set the API key, then resume the batch.");
	// Pausing must come before any work: not even the crop has been uploaded, so the resume starts
	// from the beginning.
	EXPECT_EQ(Service.Count(), 0u);
	Ok(TEXT("batch_control"), "{\"batch_id\": \"" + Utf8(BatchId) + "\", \"action\": \"resume\"}");
	ASSERT_TRUE(WaitState(BatchId, "succeeded")) << ItemState(BatchId);
}

TEST_F(FBatchStagesTest, AFinishedMeshKeepsItsPreviewForReviewersWhenItCanBeFetched)
{
	const char* const Item = R"({"items": [{"key": "lamp", "pipeline": "scene_asset", "start_at": "mesh", "stop_at": "mesh", "generation_node_id": "gen-1", "image_asset_id": "img-1", "review": []}]})";
	// A preview that can be fetched, an address for which no file was put, and no address at all.
	// The mesh has to succeed in all three, since the preview is only an extra.
	const struct
	{
		std::string Properties;
		bool bPreview;
	} Cases[] = {
		{"{\"thumbnail_url\": \"" + Files.Put("preview.png", "\x89PNG-preview") + "\"}", true},
		{"{\"thumbnail_url\": \"" + Files.Url("missing.png") + "\"}", false},
		{"{}", false},
	};
	for (const auto& Case : Cases)
	{
		FFakeStudio::FRunScript Mesh;
		Mesh.OutputAssetId = "mesh-p";
		Mesh.NodePropertiesJson = Case.Properties;
		Fake.ScriptNextRun(Mesh);
		const FString BatchId = Submit(Item);
		ASSERT_TRUE(WaitState(BatchId, "succeeded")) << Case.Properties << ": " << ItemState(BatchId);
		const TSharedPtr<FJsonObject> Done = ItemOf(BatchId, "lamp");
		const TSharedPtr<FJsonObject> Outputs = FTeskuParams::Obj(FTeskuParams::Obj(FTeskuParams::Obj(Done, TEXT("stages")), TEXT("mesh")), TEXT("outputs"));
		EXPECT_EQ(Utf8(FTeskuParams::Str(Outputs, TEXT("mesh_asset_id"), FString())), "mesh-p") << Case.Properties;
		// The path contains the batch id, and each case submits a new batch, so a preview saved by
		// an earlier case cannot satisfy this one.
		const FString Preview = FilesFolder() + TEXT("/") + BatchId + TEXT("/") + Done->GetStringField(TEXT("id")) + TEXT("_mesh_preview.png");
		EXPECT_EQ(Outputs->HasField(TEXT("review_file")), Case.bPreview) << Case.Properties;
		if (Case.bPreview)
		{
			EXPECT_EQ(Outputs->GetStringField(TEXT("review_file")), Preview);
			EXPECT_TRUE(IFileManager::Get().FileExists(*Preview));
		}
	}
	// Pictures come from the file origin, which never sees the key.
	ASSERT_FALSE(Files.Requests().empty());
	for (const FFakeRequest& Download : Files.Requests())
	{
		// HTTP header names are case-insensitive, so the name is lowered before it is compared.
		for (const auto& Header : Download.Headers) { EXPECT_NE(FString(Header.first.c_str()).ToLower(), TEXT("authorization")) << Download.Path; }
	}
}
