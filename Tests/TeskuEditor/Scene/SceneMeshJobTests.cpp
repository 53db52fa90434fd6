// The scene_mesh job against the fake service: options the model does not offer refused before
// any job, the catalogue's defaults for empty options, the nodes on the object's row and the
// calls in order, and runs that fail.
#include "SceneJobTest.h"

namespace
{
	// Runs scene_mesh against scripted service runs and checks the requests it sends as well as
	// the job's outcome. SetUp adds the image node gen-1 that the new mesh node is linked to, and
	// MeshParams refers to it. A case that lets the job run must call ScriptRuns before the
	// command, because the fake service plays the scripts in order: the mesh run first, then the
	// PBR run. Requests, jobs and gate slots are held outside the fixture's own fields, so the
	// cases compare counts, clear requests or give slots back where that matters.
	class FSceneMeshJobTest : public FSceneJobTest
	{
	protected:
		void SetUp() override
		{
			// The base SetUp comes first because it creates the project whose id AddNode needs.
			FSceneJobTest::SetUp();
			Fake.AddNode(ProjectId, "root", "image-generation", "{}", "gen-1");
		}

		// The label has two spaces on purpose, so messages that say "Desk lamp" prove it was
		// cleaned. Extra goes before the closing brace and must begin with a comma.
		static std::string MeshParams(const std::string& Extra = std::string())
		{
			return "{\"generation_node_id\": \"gen-1\", \"image_asset_id\": \"img-1\", \"label\": \"Desk  lamp\", \"row\": 2" + Extra + "}";
		}

		// Each status list is what the run reports in turn, and its last entry decides how the run
		// ends. An empty PBR list scripts no second run, for cases where the mesh fails and the
		// PBR step is never reached.
		void ScriptRuns(std::vector<std::string> MeshStatuses = {"RUNNING", "SUCCEEDED"}, std::vector<std::string> PbrStatuses = {"SUCCEEDED"})
		{
			FFakeStudio::FRunScript Mesh;
			Mesh.Statuses = std::move(MeshStatuses);
			Mesh.OutputAssetId = "mesh-1";
			// The error fields are set for a mesh run that succeeds too; they show only when its
			// statuses end in FAILED. The PBR script has none, so its failure is worded from the
			// status alone.
			Mesh.ErrorCode = "geometry";
			Mesh.ErrorMessage = "No object found.";
			Fake.ScriptNextRun(Mesh);
			if (PbrStatuses.empty()) { return; }
			FFakeStudio::FRunScript Pbr;
			Pbr.Statuses = std::move(PbrStatuses);
			Pbr.OutputAssetId = "pbr-1";
			Fake.ScriptNextRun(Pbr);
		}
	};
}

TEST_F(FSceneMeshJobTest, OptionsTheModelDoesNotOfferStartNothing)
{
	// The job manager is shared by the whole process, so the test compares with a count taken
	// first and does not expect an empty list.
	const int32 JobsBefore = FTeskuJobManager::Get().List(false).Num();
	const char* const Refused[] = {", \"model\": \"nope\"", ", \"model\": \"meshy_6\", \"polygon_count\": 12345",
		", \"model\": \"hunyuan_3d_3_1\", \"texture\": \"4k\""};
	for (const char* Extra : Refused)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("scene_mesh"), MeshParams(Extra));
		EXPECT_EQ(Code(Envelope), "unsupported_option") << Extra;
		// rfind with position 0 matches only at the start, so this checks the prefix and leaves
		// the rest of the wording open.
		EXPECT_EQ(Message(Envelope).rfind("Desk lamp: ", 0), 0u) << Message(Envelope);
	}
	// These two fail as parameters, with a different code from the options above. A polygon count
	// of 0 is refused when sent, although the option check beneath the command reads 0 as "use the
	// default".
	EXPECT_EQ(Code(Run(TEXT("scene_mesh"), MeshParams(", \"texture\": \"16k\""))), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("scene_mesh"), MeshParams(", \"polygon_count\": 0"))), "invalid_params");
	// Clearing the project comes last because it stays cleared for the rest of the test.
	UTeskuProjectUserState::Get()->SaveToProjectId.Empty();
	EXPECT_EQ(Code(Run(TEXT("scene_mesh"), MeshParams())), "no_project");
	EXPECT_EQ(FTeskuJobManager::Get().List(false).Num(), JobsBefore);
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FSceneMeshJobTest, MakesTheMeshThenItsMapsOnTheObjectsRowAndImportsNothing)
{
	ScriptRuns();
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("scene_mesh"), MeshParams());
	const TSharedRef<FTeskuJob> Job = Finished(Answer);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Job->Kind, TEXT("scene_mesh"));

	// Empty options are the catalogue's default model with its own defaults.
	const TSharedPtr<FJsonObject> Options = Job->Params->GetObjectField(TEXT("options"));
	EXPECT_EQ(Utf8(Options->GetStringField(TEXT("model"))), "hunyuan_3d_3_1");
	// No count was sent, so 500000 is the default model's own. The job's parameters show the
	// options as resolved, not the empty ones that were given.
	EXPECT_EQ(Options->GetIntegerField(TEXT("polygon_count")), 500000);
	EXPECT_EQ(Utf8(Job->Params->GetStringField(TEXT("label"))), "Desk lamp");

	const std::string Graph = "/mcp/projects/" + ProjectId + "/graphs/root";
	// A node is created, linked and given its options before its run starts, and the PBR node
	// follows only after the mesh run. The :n stands for the node id, which the fake service
	// picks.
	const std::vector<std::string> Wanted = {"POST " + Graph + "/nodes", "POST " + Graph + "/links", "PUT " + Graph + "/nodes/:n/generation-3d-options",
		"POST /mcp/executions/generate-3d-mesh-image", "POST " + Graph + "/nodes", "POST " + Graph + "/links", "POST /mcp/executions/pbr"};
	// The this-> is needed: the local variable hides the method of the same name, even inside its
	// own initializer. Changes leaves out GET requests, so the number of status polls does not
	// affect the comparison.
	const std::vector<std::string> Changes = this->Changes();
	ASSERT_EQ(Changes.size(), Wanted.size()) << testing::PrintToString(Changes);
	for (size_t Index = 0; Index < Wanted.size(); ++Index)
	{
		EXPECT_TRUE(FFakeService::MatchPattern(Wanted[Index], Changes[Index], nullptr)) << Changes[Index] << " for " << Wanted[Index];
	}
	const std::vector<FFakeRequest> Nodes = Seen("POST", "/mcp/projects/:p/graphs/:g/nodes");
	ASSERT_EQ(Nodes.size(), 2u);
	EXPECT_EQ(Utf8(Json(Nodes[0].Body)->GetStringField(TEXT("type"))), "generate-3d");
	// Row 2 at 400 units a row gives y = 800. The mesh node stands in column 2, x = 800, and the
	// PBR node one column on at x = 1200, so one object's nodes share a row.
	EXPECT_EQ(JsonText(Json(Nodes[0].Body)->GetObjectField(TEXT("position"))), R"({"x":800,"y":800})");
	EXPECT_EQ(Utf8(Json(Nodes[1].Body)->GetStringField(TEXT("type"))), "generate-pbr-textures");
	EXPECT_EQ(JsonText(Json(Nodes[1].Body)->GetObjectField(TEXT("position"))), R"({"x":1200,"y":800})");
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	EXPECT_NE(Links[0].Body.find("gen-1"), std::string::npos) << Links[0].Body;
	EXPECT_EQ(Json(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0].Body)->GetStringField(TEXT("image_asset_id")), TEXT("img-1"));
	// The image goes to the mesh run only; the PBR request must not carry the conditioning field
	// at all, not even empty.
	EXPECT_FALSE(Json(Seen("POST", "/mcp/executions/pbr")[0].Body)->HasField(TEXT("conditioning_image_asset_id")));

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Keys(Result), (std::vector<std::string>{"label", "mesh_node_id", "mesh_asset_id", "pbr_node_id", "pbr_asset_id", "options", "project"}));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("mesh_asset_id"))), "mesh-1");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("pbr_asset_id"))), "pbr-1");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("project"))), "Props");
	EXPECT_EQ(Detail(*Job, TEXT("stage")), "done");
	EXPECT_EQ(Detail(*Job, TEXT("pbr_asset_id")), "pbr-1");
	EXPECT_EQ(Utf8(Job->GetMessage()), "Desk lamp: PBR done; Tesku is minting it.");
	EXPECT_EQ(Files.Requests().size(), 0u) << "nothing is downloaded";
	// The job ends once the PBR run is done and does not wait for minting. No asset is even asked
	// about, since importing is left to import_scene_asset.
	EXPECT_EQ(Service.Count("GET", FFakeStudio::Api("/assets/*")), 0u) << "nothing is imported";
}

TEST_F(FSceneMeshJobTest, FailedRunsEndTheJobWithTheirStageAndLabel)
{
	// The first case has the service's own error text with its code in brackets. The second has no
	// text to show and falls back to the final status.
	const struct
	{
		std::vector<std::string> Mesh;
		std::vector<std::string> Pbr;
		const char* Message;
		const char* Stage;
	} Cases[] = {
		{{"RUNNING", "FAILED"}, {}, "Desk lamp: mesh failed: No object found. (geometry)", "mesh"},
		{{"SUCCEEDED"}, {"RUNNING", "FAILED"}, "Desk lamp: PBR failed: Run ended with status FAILED.", "pbr"},
	};
	for (const auto& Case : Cases)
	{
		ScriptRuns(Case.Mesh, Case.Pbr);
		const TSharedRef<FTeskuJob> Job = Finished(Ok(TEXT("scene_mesh"), MeshParams()));
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed) << Case.Stage;
		EXPECT_EQ(Utf8(Job->GetError().Code), "run_failed");
		EXPECT_EQ(Utf8(Job->GetError().Message), Case.Message);
		EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), Case.Stage);
		EXPECT_EQ(Detail(*Job, TEXT("execution_status")), "FAILED");
		// A mesh that failed never gets its maps.
		if (std::string(Case.Stage) == "mesh") { EXPECT_EQ(Seen("POST", "/mcp/executions/pbr").size(), 0u); }
		// Forgets this case's requests so that the next one starts from an empty record.
		Service.ClearRequests();
	}
}

TEST_F(FSceneMeshJobTest, AJobWaitingAtAFullGateShowsItsFirstProgressAndCallsNothing)
{
	bool Held[FTeskuSceneCallGate::MaxSlots] = {};
	// With the slots taken, the job cannot get past its first step, so its opening message and
	// parameters can be read without a race.
	for (bool& bHeld : Held) { bHeld = FTeskuSceneCallGate::AcquireSceneSlot(nullptr); }
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("scene_mesh"), MeshParams(", \"model\": \"MESHY_6\", \"texture\": \"8k\""));
	const TSharedRef<FTeskuJob> Job = JobOf(Answer);
	EXPECT_EQ(Utf8(Answer->GetObjectField(TEXT("job"))->GetStringField(TEXT("kind"))), "scene_mesh");
	EXPECT_EQ(Utf8(Job->GetMessage()), "Desk lamp: starting...");
	// The model was sent as MESHY_6. Its catalogue spelling is already in the parameters before
	// the job has made any call.
	EXPECT_EQ(Utf8(Job->Params->GetObjectField(TEXT("options"))->GetStringField(TEXT("model"))), "meshy_6");
	FTeskuJobManager::Get().Cancel(Job->Id);
	// The job must have ended before the slots are released below. Otherwise it could take a freed
	// slot and call the service, and the zero count would no longer be certain.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Service.Count(), 0u);
	for (bool& bHeld : Held) { FTeskuSceneCallGate::ReleaseSceneSlot(bHeld); }
}
