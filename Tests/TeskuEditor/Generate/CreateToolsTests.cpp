// create_3d_asset's choice between queueing and starting, what it hands the service, and the
// import callback's options.
#include "GenerateToolTest.h"

#include "Settings/TeskuProjectSettings.h"
#include "Services/TeskuGenerateImportRequest.h"

namespace
{
	// Drives create_3d_asset against prepared generate states and checks how a request becomes
	// import options. HoldImage supplies the held image, and a running Create is imitated by a job
	// that HoldKey parks under the service's busy key. The generate service, run queue and project
	// settings are shared by the whole process, so the tests that loop over cases clear up between
	// or after them. The last two tests skip the tool call and use the TeskuGenerate functions
	// directly.
	class FCreateToolsTest : public FGenerateToolTest
	{
	protected:
		/** An image held and a save-to project chosen, with what else the state should say. */
		void HoldImage(const std::string& Extra = std::string())
		{
			// Written first because the returned path is spliced into the JSON below.
			const std::string Image = WriteFile("held.png", "\x89PNG....");
			// Extra lands just before the closing brace, so it must be empty or start with a
			// comma, as in the condition_image test.
			UseGenerateState(R"({"prompt": "a stone idol", "project_id": "proj-1", "graph_id": "root", "source_node_id": "node-1", "image_asset_id": "img-1",)"
				R"( "image_path": ")" + Image + R"(", "save_to_name": "Props")" + Extra + "}");
			// The save-to choice lives in the user state, not in generate.json, so
			// UseGenerateState does not set it.
			UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("proj-1");
			UTeskuProjectUserState::Get()->bSaveToDefault = false;
		}
	};
}

TEST_F(FCreateToolsTest, QueueingHappensOnlyWhenACreateRunsAndAnImageIsHeld)
{
	struct FCase
	{
		const char* Name;
		bool bHoldImage;
		bool bCreateRunning;
		std::string Params;
		// Only "job" and "queued" are compared by name; any other text falls to the last branch,
		// which expects the busy refusal.
		std::string Expected;
	};
	// Queueing needs the queue flag, a running Create and a held image that from_prompt does not
	// bypass. The first row has no running Create, and each busy row breaks one of the other
	// conditions.
	const FCase Cases[] = {
		{"nothing runs: starts at once", true, false, R"({"queue": true})", "job"},
		{"a Create runs: queued", true, true, R"({"queue": true})", "queued"},
		{"from_prompt is never queued", true, true, R"({"queue": true, "from_prompt": true})", "busy"},
		{"no image is never queued", false, true, R"({"queue": true})", "busy"},
		{"without queue: busy", true, true, R"({})", "busy"},
	};
	for (const FCase& Case : Cases)
	{
		// Both branches rewrite generate.json and unload the state, so no image carries over from
		// the row before.
		if (Case.bHoldImage) { HoldImage(); }
		else { UseGenerateState(R"({"prompt": "a stone idol"})"); }
		const TSharedPtr<FTeskuJob> Holder = Case.bCreateRunning ? TSharedPtr<FTeskuJob>(HoldKey(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"), FTeskuGenerateService::BusyMessage())) : nullptr;
		const FTeskuEnvelope Envelope = Run(TEXT("create_3d_asset"), Case.Params);
		const TSharedPtr<FJsonObject> Result = FTeskuParams::Obj(Envelope.Body, TEXT("result"));
		if (Case.Expected == "job")
		{
			ASSERT_TRUE(Envelope.Ok()) << Case.Name << ": " << Utf8(Envelope.ToString(false));
			EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Result, TEXT("job")), TEXT("kind"), FString())), "create_3d_asset") << Case.Name;
			EXPECT_FALSE(FTeskuParams::Str(Result, TEXT("job_id"), FString()).IsEmpty()) << Case.Name;
		}
		else if (Case.Expected == "queued")
		{
			ASSERT_TRUE(Envelope.Ok()) << Case.Name << ": " << Utf8(Envelope.ToString(false));
			EXPECT_TRUE(FTeskuParams::Bool(Result, TEXT("queued"), false)) << Case.Name;
			EXPECT_EQ(FTeskuParams::Int(Result, TEXT("position"), 0), 1) << Case.Name;
			// The running job is not counted: the first run to wait gives a count of 1 and stands
			// at position 1, not 0.
			EXPECT_EQ(FTeskuRunQueue::Get().CountFor(FTeskuGenerateService::BusyKey()), 1) << Case.Name;
		}
		else
		{
			EXPECT_EQ(Code(Envelope), "busy") << Case.Name;
			EXPECT_EQ(Message(Envelope), "A Create run is already in progress.") << Case.Name;
		}
		// The rows share one job manager and one queue, so a held key or waiting run left here
		// would leak into the next row's answer.
		DrainJobs();
		FTeskuRunQueue::Get().Reset();
	}
}

TEST_F(FCreateToolsTest, ThePromptIsStoredTrimmedEvenWhenTheRunIsRefused)
{
	HoldImage();
	// With the key held and no queue flag the call can only be refused. The state began with "a
	// stone idol", so finding "a bronze bell" afterwards shows the prompt was stored all the same.
	HoldKey(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"), FTeskuGenerateService::BusyMessage());
	EXPECT_EQ(Code(Run(TEXT("create_3d_asset"), R"({"prompt": "  a bronze bell  "})")), "busy");
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().Prompt), "a bronze bell");
}

TEST_F(FCreateToolsTest, AnEmptyConditionPathRunsWithoutOneAndAnAbsentOneTakesThePanelsPick)
{
	// Nothing writes gone.png, so the pick kept in the state points at a missing file.
	HoldImage(R"(, "condition_image": ")" + Utf8(Project.Path()) + R"(/Files/gone.png")");
	const FTeskuEnvelope Absent = Run(TEXT("create_3d_asset"));
	EXPECT_EQ(Code(Absent), "invalid_condition_image") << "the panel's pick is a file that is gone";
	const FTeskuEnvelope Given = Run(TEXT("create_3d_asset"), R"({"condition_image_path": "/nowhere/at/all.tga"})");
	EXPECT_EQ(Code(Given), "invalid_condition_image");

	// The state still names the missing pick, so a successful start shows that an empty path means
	// no condition image, while an absent one means the pick.
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("create_3d_asset"), R"({"condition_image_path": ""})");
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Started, TEXT("job_id"), FString()));
	ASSERT_TRUE(Job.IsValid());
	// The fallback is true, so a job that never recorded the parameter fails here too.
	EXPECT_FALSE(FTeskuParams::Bool(Job->Params, TEXT("condition_image"), true));
}

TEST_F(FCreateToolsTest, ImportOptionsFollowTheRequestAndTheProjectSettings)
{
	UTeskuProjectSettings& Settings = *GetMutableDefault<UTeskuProjectSettings>();
	// The settings object outlives the test. The loop uses EXPECT only, because a failing ASSERT
	// would return before the root is put back.
	const FString SavedRoot = Settings.ContentRoot;
	struct FCase
	{
		const TCHAR* Root;
		const TCHAR* Project;
		const TCHAR* Folder;
		const TCHAR* Origin;
		const char* Group;
		const char* ContentRoot;
		const char* Outliner;
		const char* ExpectedOrigin;
	};
	// Trailing slashes are cut, so "/Game/Art///" gives "/Game/Art"; "///" leaves nothing and
	// falls back to "/Game/Tesku", as an empty root does. An empty project becomes "Ungrouped", a
	// given folder replaces "Tesku/" plus the project, and an empty origin becomes "create".
	const FCase Cases[] = {
		{TEXT("/Game/Tesku"), TEXT(""), TEXT(""), TEXT(""), "Ungrouped", "/Game/Tesku", "Tesku/Ungrouped", "create"},
		{TEXT("/Game/Art///"), TEXT("Props"), TEXT(""), TEXT("mint"), "Props", "/Game/Art", "Tesku/Props", "mint"},
		{TEXT("///"), TEXT("Props"), TEXT("Agents/Here"), TEXT("create"), "Props", "/Game/Tesku", "Agents/Here", "create"},
		{TEXT(""), TEXT("Props"), TEXT(""), TEXT(""), "Props", "/Game/Tesku", "Tesku/Props", "create"},
	};
	for (const FCase& Case : Cases)
	{
		Settings.ContentRoot = Case.Root;
		FTeskuGenerateImportRequest Request;
		Request.AssetId = TEXT("pbr-1");
		Request.ProjectId = TEXT("proj-1");
		Request.Project = Case.Project;
		Request.Name = TEXT("Stone idol");
		Request.Folder = Case.Folder;
		Request.Origin = Case.Origin;
		Request.bSpawn = false;
		Request.bFreshImport = false;
		Request.bReimportExisting = true;
		Request.GraphId = TEXT("g");
		Request.NodeId = TEXT("n");
		Request.NodeType = TEXT("t");
		Request.MeshAssetId = TEXT("mesh-1");
		const FTeskuImportOptions Options = TeskuGenerate::ImportOptionsFor(Request);
		EXPECT_EQ(Utf8(Options.ProjectName), Case.Group) << Utf8(Case.Root);
		EXPECT_EQ(Utf8(Options.ContentRoot), Case.ContentRoot) << Utf8(Case.Root);
		EXPECT_EQ(Utf8(Options.OutlinerFolder), Case.Outliner) << Utf8(Case.Root);
		EXPECT_EQ(Utf8(Options.Origin), Case.ExpectedOrigin) << Utf8(Case.Root);
		// Joined so that one comparison covers three fields; two swapped values would change the
		// text.
		EXPECT_EQ(Utf8(Options.AssetId + Options.ProjectId + Options.DisplayName), "pbr-1proj-1Stone idol");
		EXPECT_FALSE(Options.bSpawn);
		EXPECT_FALSE(Options.bSelectAndFocus) << "a mint re-import moves nobody's view";
		EXPECT_TRUE(Options.bReimportExisting);
		// Compared with the live setting, since the request here says nothing about saving.
		EXPECT_EQ(Options.bSave, Settings.bAutoSaveImportedAssets);
		EXPECT_EQ(Utf8(Options.GraphId + Options.NodeId + Options.NodeType + Options.MeshAssetId), "gntmesh-1");
	}
	Settings.ContentRoot = SavedRoot;
}

TEST_F(FCreateToolsTest, TheImportCallbackPassesTheImportsErrorOn)
{
	FTeskuGenerateImportRequest Request;
	Request.AssetId = TEXT("pbr-1");
	// No test step creates this package, so the import has to fail, and its error must come back
	// as the answer.
	Request.UsdPath = Project.Path() + TEXT("/Downloads/missing.usdz");
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = TeskuGenerate::ImportGeneratedAsset(Request);
	ASSERT_TRUE(Answer.HasError());
	EXPECT_FALSE(Answer.GetError().Message.IsEmpty());
}
