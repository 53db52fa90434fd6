// The batches commands over the engine and the fake service: registration, reads without an
// engine, submissions refused or captured, a request sent again after a restart, and a scene item
// run through all its stages.
#include "Batches/BatchTest.h"

#include "Commands/TeskuCommand.h"
#include "Commands/TeskuCoreCommands.h"
#include "HAL/FileManager.h"

namespace
{
	// Adds a view of the graph to the batch fixture: the nodes are read from the requests that the
	// fake service received, not from the batch's own records.
	class FBatchCommandsTest : public FBatchTest
	{
	protected:
		static std::vector<std::string> Ordered(const TArray<FString>& Names)
		{
			std::vector<std::string> Out;
			for (const FString& Name : Names) { Out.push_back(Utf8(Name)); }
			return Out;
		}

		/** The positions of the nodes of a type the fake saw created, in order. */
		std::vector<std::string> NodesOf(const char* Type) const
		{
			std::vector<std::string> Out;
			for (const FFakeRequest& Request : Service.Requests("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes")))
			{
				const TSharedPtr<FJsonObject> Body = Json(Request.Body);
				// The request pattern covers nodes of any type in any project and graph, so the
				// type is picked out of the body here. Positions are kept as JSON text, which lets
				// a test compare them as plain strings.
				if (Body->GetStringField(TEXT("type")) != Type) { continue; }
				Out.push_back(JsonText(Body->GetObjectField(TEXT("position"))));
			}
			return Out;
		}
	};
}

// Pins what callers of the commands rely on: their flags, group and descriptions, and that reading
// about batches does not bring an engine into being.
TEST_F(FBatchCommandsTest, EightCommandsAreRegisteredOnceWithTheirFlags)
{
	const TArray<FString> Names = {TEXT("batch_submit"), TEXT("batch_status"), TEXT("batch_wait"), TEXT("batch_review"), TEXT("batch_control"),
		TEXT("batch_items"), TEXT("batch_list"), TEXT("batch_item")};
	// The commands are already registered at this point, so an unchanged count shows that
	// registering them again replaces or skips them and adds none.
	const int32 Count = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterBatches();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Count);
	// Only submit and control need the main thread, and only submit and review are local only. A
	// change of either flag has to be made here as well.
	const struct
	{
		const TCHAR* Name;
		bool bMainThread;
		bool bLocalOnly;
	} Flags[] = {
		{TEXT("batch_submit"), true, true}, {TEXT("batch_status"), false, false}, {TEXT("batch_wait"), false, false}, {TEXT("batch_review"), false, true},
		{TEXT("batch_control"), true, false}, {TEXT("batch_items"), false, false}, {TEXT("batch_list"), false, false}, {TEXT("batch_item"), false, false},
	};
	for (const auto& Case : Flags)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		// An assertion rather than an expectation, because the lines below dereference the
		// command.
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Command->Group, TEXT("batches"));
		EXPECT_EQ(Command->bMainThread, Case.bMainThread) << Utf8(Case.Name);
		EXPECT_EQ(Command->bLocalOnly, Case.bLocalOnly) << Utf8(Case.Name);
		EXPECT_FALSE(Command->bReturnsJob);
		EXPECT_FALSE(Command->bUndoable);
		EXPECT_FALSE(Command->Example.IsValid());
		EXPECT_TRUE(Command->Description.EndsWith(TEXT(".")));
	}
	// The cost has to be the last sentence of the description, so that whoever picks the command
	// reads that it spends credits.
	EXPECT_TRUE(FTeskuCommandRegistry::Get().Find(FName(TEXT("batch_submit")))->Description.EndsWith(TEXT("Spends credits per run.")));
	EXPECT_TRUE(FTeskuCommandRegistry::Get().Find(FName(TEXT("batch_list")))->Description.Equals(TEXT("Every batch this editor knows, oldest first, with its status. Reads only.")));

	// Without an engine the reads say so, the list is empty and none is made.
	EXPECT_EQ(Code(Run(TEXT("batch_status"), R"({"batch_id": "b1"})")), "unknown_batch");
	EXPECT_EQ(Message(Run(TEXT("batch_item"), R"({"batch_id": "b1", "item_id": "x"})")), "No batch has run in this editor session yet.");
	EXPECT_EQ(JsonText(Ok(TEXT("batch_list"))), R"({"batches":[],"restarting":false})");
	// Checked after the three reads above: none of them made an engine in order to answer.
	EXPECT_FALSE(FTeskuBatches::Get().Current().IsValid());
	const TSharedPtr<FJsonObject> State = Ok(TEXT("get_state"));
	EXPECT_EQ(JsonText(State->GetObjectField(TEXT("batches"))), R"({"running":false,"restarting":false,"batches":[]})");
}

// Goes through the refusals from the outermost inwards: the parameter check, the handler's own
// limit, the project, then the items. Only after that does it accept a batch, so each step also
// shows that the one before left nothing behind.
TEST_F(FBatchCommandsTest, SubmissionsAreBoundedCheckedAndCaptureTheirProject)
{
	std::string Many;
	// 1001 items, one more than a batch can hold, with a comma before each but the first.
	for (int32 Index = 0; Index < 1001; ++Index) { Many += (Index ? "," : "") + std::string("{\"key\": \"k") + std::to_string(Index) + "\", \"pipeline\": \"scene_asset\"}"; }
	EXPECT_EQ(Code(Run(TEXT("batch_submit"), "{\"items\": [" + Many + "]}")), "invalid_params");
	// Run checks the parameters first and refuses the long list as invalid_params. Calling the
	// handler directly skips that check and reaches the handler's own limit, which has a clearer
	// code and text.
	const FTeskuCommand* Submit = FTeskuCommandRegistry::Get().Find(FName(TEXT("batch_submit")));
	const FTeskuCommandResult Direct = Submit->Handler(Json("{\"items\": [" + Many + "]}"));
	ASSERT_TRUE(Direct.HasError());
	EXPECT_EQ(Utf8(Direct.GetError().Code), "too_many_items");
	EXPECT_EQ(Utf8(Direct.GetError().Message), "A batch can hold at most 1000 items; split it.");
	// An atlas size that is not accepted and an unknown mesh setting both stop at the parameter
	// check, ahead of the project.
	EXPECT_EQ(Code(Run(TEXT("batch_submit"), R"({"items": [{"key": "a", "pipeline": "retexture", "atlas_size": 3000}]})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("batch_submit"), R"({"items": [{"key": "a", "pipeline": "scene_asset", "mesh": {"colour": "red"}}]})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("batch_submit"), R"({"items": [{"key": "a", "pipeline": "scene_asset", "prompt": "a chair"}], "project_id": "nope"})")), "no_project");
	EXPECT_FALSE(FTeskuBatches::Get().Current().IsValid()) << "a refusal before the engine makes none";

	// A refused item: nothing stored, its folder gone; corrected, the same batch passes.
	const FTeskuEnvelope Refused = Run(TEXT("batch_submit"),
		R"({"items": [{"key": "a", "pipeline": "scene_asset", "prompt": "a chair", "stop_at": "image"}, {"key": "b", "pipeline": "scene_asset", "prompt": "ab c", "image_mode": "scene"}]})");
	// One bad item refuses the whole batch. Item 'a' stops at its image and is fine, but 'b' asks
	// for a scene image and would go on to a mesh; the empty folder and list below show that 'a'
	// was not kept either.
	EXPECT_EQ(Code(Refused), "invalid_batch");
	EXPECT_EQ(Message(Refused), "Item 'b': a scene-mode image cannot feed a mesh; use stop_at 'image', or image_mode 'object'.");
	TArray<FString> Folders;
	// The last two arguments leave files out and ask for folders.
	IFileManager::Get().FindFiles(Folders, *(FilesFolder() + TEXT("/*")), false, true);
	EXPECT_EQ(Folders.Num(), 0);
	EXPECT_EQ(Ok(TEXT("batch_list"))->GetArrayField(TEXT("batches")).Num(), 0);

	// The batch below is accepted, so it may ask for runs. They are answered with an error, which
	// keeps this test to the submission itself.
	Hold("POST", "/mcp/executions/:kind", [](const FFakeRequest&) { return FFakeResponse::Error(400, "bad", "no runs in this test"); });
	const TSharedPtr<FJsonObject> Batch = Ok(TEXT("batch_submit"),
		R"({"request_id": "r-1", "items": [{"key": "a", "pipeline": "scene_asset", "prompt": "a chair", "stop_at": "image"}, {"key": "b", "pipeline": "scene_asset", "prompt": "ab c", "image_mode": "scene", "stop_at": "image"}]})");
	const FString BatchId = Batch->GetStringField(TEXT("batch_id"));
	ASSERT_FALSE(BatchId.IsEmpty());
	// The repeat carries a different item on purpose: the request id alone decides, and the first
	// batch is the answer whatever the new body says.
	const TSharedPtr<FJsonObject> Again = Ok(TEXT("batch_submit"), R"({"request_id": "r-1", "items": [{"key": "z", "pipeline": "scene_asset", "prompt": "other"}]})");
	EXPECT_EQ(Again->GetStringField(TEXT("batch_id")), BatchId);
	EXPECT_TRUE(FTeskuParams::Bool(Again, TEXT("deduplicated"), false));
	// Item 'b' gives no row, so it takes its position in the list, counted from 0: the second item
	// has row 1.
	const TSharedPtr<FJsonObject> Second = ItemOf(BatchId, "b");
	EXPECT_EQ(FTeskuParams::Obj(Second, TEXT("spec"))->GetNumberField(TEXT("row")), 1.0) << "rows by position";
	ReleaseHolds();
}

// A client that lost the answer may send its request again after the editor has restarted. The
// request id has to be looked up before the project, or the repeat would fail with no_project
// although its batch exists.
TEST_F(FBatchCommandsTest, ARequestSentAgainAfterARestartAnswersItsBatchBeforeAnyProjectIsResolved)
{
	Hold("POST", "/mcp/executions/:kind", [](const FFakeRequest&) { return FFakeResponse::Error(400, "bad", "no runs in this test"); });
	// The first submission names a project, and that only resolves once the projects are loaded,
	// so the test waits for them here.
	ASSERT_TRUE(Run(TEXT("list_studio_projects")).Ok());
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuGenerateService::Get().AreProjectsLoaded(); }, 30.0));
	DrainJobs();
	// Only the "items" member, without the outer braces, so that the same items fit into requests
	// with and without a project.
	const std::string Items = R"("items": [{"key": "a", "pipeline": "scene_asset", "prompt": "a chair", "stop_at": "image"}])";
	const std::string WithProject = "{\"request_id\": \"r-9\", \"project_id\": \"" + ProjectId + "\", " + Items + "}";
	const FString BatchId = Ok(TEXT("batch_submit"), WithProject)->GetStringField(TEXT("batch_id"));
	ASSERT_FALSE(BatchId.IsEmpty());

	// The editor restarts: the batch comes back from disk, but no project is fetched or chosen yet.
	FTeskuBatches::Get().StopAndWait();
	// An empty state makes the service forget its projects; the assertion below makes sure of it,
	// as the test would prove nothing with them still loaded.
	UseGenerateState("{}");
	ASSERT_FALSE(FTeskuGenerateService::Get().AreProjectsLoaded());
	// Sent once with the project and once without. Either form would need a project to start a new
	// batch, and neither can get one now.
	for (const std::string& Again : {WithProject, "{\"request_id\": \"r-9\", " + Items + "}"})
	{
		const TSharedPtr<FJsonObject> Answer = Ok(TEXT("batch_submit"), Again);
		EXPECT_EQ(Answer->GetStringField(TEXT("batch_id")), BatchId) << Again;
		EXPECT_TRUE(FTeskuParams::Bool(Answer, TEXT("deduplicated"), false)) << Again;
	}
	// Still one batch after both repeats.
	EXPECT_EQ(Ok(TEXT("batch_list"))->GetArrayField(TEXT("batches")).Num(), 1);
	// A request of its own still needs its project.
	EXPECT_EQ(Code(Run(TEXT("batch_submit"), "{\"request_id\": \"r-10\", \"project_id\": \"" + ProjectId + "\", " + Items + "}")), "no_project");
	ReleaseHolds();
}

// Follows one item through image, mesh and texture maps, and checks both sides of each stage: the
// node placed in the graph and the run requested from the service. The fake's runs are scripted
// beforehand, in the order in which the stages ask for them.
TEST_F(FBatchCommandsTest, ASceneItemRunsItsThreeStagesOnItsRow)
{
	const std::string Crop = WriteCrop("chair.png", 20, 10);
	const std::string RefA = WriteCrop("wood.png", 8, 8);
	const std::string RefB = WriteCrop("leg.png", 8, 8);
	Fake.ScriptImageRun("img-b", Files.Put("ref.png", std::string("\x89PNG\r\n\x1a\n", 8) + "body"));
	FFakeStudio::FRunScript Mesh;
	Mesh.OutputAssetId = "mesh-b";
	// The mesh ends as a partial success. The item must take its asset and go on to the maps, not
	// fail or start the mesh again.
	Mesh.Statuses = {"RUNNING", "PARTIAL_SUCCEEDED"};
	Fake.ScriptNextRun(Mesh);
	FFakeStudio::FRunScript Pbr;
	Pbr.OutputAssetId = "pbr-b";
	Fake.ScriptNextRun(Pbr);

	// With an empty review list the item reaches its end without a batch_review call. The label
	// holds two spaces in a row, and the prompt names only the second reference; both are checked
	// further down.
	const TSharedPtr<FJsonObject> Batch = Ok(TEXT("batch_submit"),
		"{\"items\": [{\"key\": \"b\", \"pipeline\": \"scene_asset\", \"row\": 1, \"label\": \"Oak  chair\", \"prompt\": \"a chair with @ref2 legs\", \"crop_path\": \"" + Crop +
		"\", \"references\": [\"" + RefA + "\", \"" + RefB + "\"], \"condition\": \"generated_image\", \"review\": [], \"depends_on\": []}]}");
	const FString BatchId = Batch->GetStringField(TEXT("batch_id"));
	const TSharedPtr<FJsonObject> Status = StatusWhen(BatchId, &FBatchTest::Settled);
	EXPECT_TRUE(Settled(Status)) << JsonText(Status);
	const TSharedPtr<FJsonObject> Item = ItemOf(BatchId, "b");
	ASSERT_EQ(Utf8(FTeskuParams::Str(Item, TEXT("state"), FString())), "succeeded") << JsonText(Item);

	// Row 1: the crop and its two references stack upwards from the row, one generation node beside them.
	const std::vector<std::string> Images = NodesOf("image");
	// Each position is counted by itself, so the order in which the images were placed does not
	// matter. Row 1 lies at y 400, and with three images the stack ends at y 0.
	EXPECT_EQ(std::count(Images.begin(), Images.end(), std::string(R"({"x":0,"y":400})")), 1) << testing::PrintToString(Images);
	EXPECT_EQ(std::count(Images.begin(), Images.end(), std::string(R"({"x":0,"y":200})")), 1);
	EXPECT_EQ(std::count(Images.begin(), Images.end(), std::string(R"({"x":0,"y":0})")), 1);
	const std::vector<std::string> Generations = NodesOf("image-generation");
	// Each stage stands 400 further right on the same row: the image at x 400, the mesh at 800 and
	// the maps at 1200.
	EXPECT_EQ(Generations, std::vector<std::string>{R"({"x":400,"y":400})"});
	EXPECT_EQ(NodesOf("generate-3d"), std::vector<std::string>{R"({"x":800,"y":400})"});
	EXPECT_EQ(NodesOf("generate-pbr-textures"), std::vector<std::string>{R"({"x":1200,"y":400})"});

	const TSharedPtr<FJsonObject> Spec = FTeskuParams::Obj(Item, TEXT("spec"));
	// The double space has been folded into one.
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("label"))), "Oak chair");
	ASSERT_EQ(Seen("POST", "/mcp/executions/image-generation").size(), 1u);
	const TSharedPtr<FJsonObject> ImageRun = Json(Seen("POST", "/mcp/executions/image-generation")[0].Body);
	TArray<FString> Inputs;
	TArray<FString> References;
	ImageRun->TryGetStringArrayField(TEXT("image_asset_ids"), Inputs);
	ImageRun->TryGetStringArrayField(TEXT("reference_asset_ids"), References);
	// Guards the three indexed reads in the prompt check below.
	ASSERT_EQ(Inputs.Num(), 3);
	EXPECT_EQ(Inputs, References) << "the asset list is sent twice, crop first";
	// The crop is put in front, "@ref2" is replaced where it stands, and the first reference,
	// which the prompt does not mention, is added at the end. The inputs are crop, first and
	// second reference, hence the order 0, 2, 1.
	EXPECT_EQ(ImageRun->GetStringField(TEXT("prompt")), FString::Printf(TEXT("@[crop](asset:%s) a chair with @[ref2](asset:%s) legs @[ref1](asset:%s)"),
		*Inputs[0], *Inputs[2], *Inputs[1]));
	// The condition "generated_image" picks the item's own image, img-b, over the crop it was made
	// from.
	const TSharedPtr<FJsonObject> PbrRun = Json(Seen("POST", "/mcp/executions/pbr")[0].Body);
	EXPECT_EQ(Utf8(PbrRun->GetStringField(TEXT("conditioning_image_asset_id"))), "img-b") << "its own image guides the maps";
	EXPECT_EQ(Utf8(Json(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0].Body)->GetStringField(TEXT("image_asset_id"))), "img-b");
	// Exactly one request: the partial success was not tried again.
	EXPECT_EQ(Seen("POST", "/mcp/executions/generate-3d-mesh-image").size(), 1u);
}
