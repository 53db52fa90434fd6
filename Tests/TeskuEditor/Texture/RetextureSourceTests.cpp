// Where a retexture starts and how it ends, against the fake studio: branching from the mesh's own
// node, placing its mesh asset in another project, uploading when the source cannot be used, a
// finished retexture that is resumed only for the same request, cancels, the reference image,
// selected copies, the API key kept out of everything the run leaves behind, and the mesh a batch
// edit uploads with the service record it may branch from or was derived from.
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/World.h"
#include "Engine/StaticMeshActor.h"
#include "EngineUtils.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "RetextureJobFixture.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"
#include "Texture/TeskuRetextureJob.h"
#include "Support/TeskuEarlierFingerprint.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuSavedJson.h"

namespace
{
	// Adds two helpers to the retexture fixture: one writes a lineage on a mesh as an earlier run
	// in the service would leave it, the other puts a small image into the test project. The tests
	// run real jobs against Studio and Service, then compare the requests received with what the
	// job itself recorded.
	class FRetextureSourceTest : public FRetextureJobTest
	{
	protected:
		/** Gives the mesh a lineage in the service; its fingerprint is the mesh's own unless told otherwise. */
		static void GiveLineage(UStaticMesh* Mesh, const FString& Project, const FString& Node, bool bStale = false)
		{
			UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Mesh, true);
			Record->AssetId = TEXT("asset-1");
			Record->Lineage.ProjectId = Project;
			// Matches the graph where the tests add their fake nodes, so only project and node id
			// decide whether the lineage leads anywhere.
			Record->Lineage.GraphId = TEXT("root");
			Record->Lineage.NodeId = Node;
			Record->Lineage.NodeType = TEXT("3d-retexture");
			// The same id the tests put on the fake node as its texture asset. An edit that sends
			// "old-mesh" therefore worked from the service's own mesh and not from an upload.
			Record->Lineage.MeshAssetId = TEXT("old-mesh");
			// Taken from the mesh as it is at this call, so slot materials must be set beforehand.
			// A later material change makes the kept value differ, which has the same effect as
			// bStale.
			Record->Lineage.Fingerprint = bStale ? FString(TEXT("stale")) : FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
		}

		/** A 2x2 PNG at the path; its full path. */
		FString WriteImage(const TCHAR* Name) const
		{
			// Lies inside the project folder, so the API key test, which reads that whole folder,
			// goes over this image as well.
			const FString Path = Project.Path() / TEXT("Files") / Name;
			FFileHelper::SaveArrayToFile(SolidPng(2, 2, FColor::Green), *Path);
			return Path;
		}

	};
}

// Runs one full retexture per kind of lineage and checks the same decision from three sides: the
// requests the service got, the source fields on the job, and the log line. Each case has its own
// mesh and actor, so no lineage or kept result passes from one to the next.
TEST_F(FRetextureSourceTest, TheEditBranchesFromTheMeshsNodeOrUploadsWhenItCannot)
{
	struct FCase
	{
		const char* Name;
		/** The lineage's project and the type of its node there ("" for no node at all). */
		const char* LineageProject;
		const char* NodeType;
		bool bStale;
		int Uploads;
		// Two nodes when the edit hangs directly on the existing node. One more is expected when
		// the mesh is placed in this project or uploaded.
		int NodesMade;
		const char* Mode;
		bool bRebound;
		ETeskuJobLogLevel Level;
		// Can be just the beginning of the logged text, as with the unreadable project, where the
		// rest after the bracket is left open.
		const char* Line;
	};
	// Both "gone-project" and the missing node end in an upload with a warning, since the mesh was
	// expected to be found. A mesh changed here also uploads, but as plain information, because
	// that is an ordinary outcome.
	const FCase Cases[] = {
		{"a linkable node of the run's graph", "proj-1", "3d-retexture", false, 0, 2, "branch", false, ETeskuJobLogLevel::Info,
			"Unchanged since it came from Tesku: the edit branches from its 3d-retexture node."},
		{"a node in another project", "proj-2", "original-3d-asset", false, 0, 3, "branch", true, ETeskuJobLogLevel::Info,
			"Unchanged since it came from Tesku, in another project: its mesh asset is placed in this project (not uploaded again)"},
		{"a source graph that cannot be read", "gone-project", "", false, 1, 3, "upload", false, ETeskuJobLogLevel::Warning,
			"Could not read the source project ("},
		{"a node that is gone", "proj-1", "", false, 1, 3, "upload", false, ETeskuJobLogLevel::Warning,
			"The Studio node this mesh came from is gone or has no finished mesh; uploading it instead."},
		{"a mesh changed since", "proj-1", "3d-retexture", true, 1, 3, "upload", false, ETeskuJobLogLevel::Info,
			"Changed here since it came from Tesku, so this version is uploaded as a new mesh"},
	};
	// Must exist before the loop, as the second case adds its node to proj-2. No project called
	// "gone-project" is added, which is what makes that case's source graph unreadable.
	Studio.AddProject("Old", 1, "root", "proj-2");
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Package = FString::Printf(TEXT("/Game/Props/SM_Mug%d"), Index);
		// The increment sits on the second use, so package and label share a number: the first
		// case gets SM_Mug0 and Mug0, the second SM_Mug1 and Mug1.
		const FString Label = FString::Printf(TEXT("Mug%d"), Index++);
		UStaticMesh* Mesh = NewMesh(*Package, UnwrappedBox());
		Place(Mesh, *Label);
		// An empty NodeType adds nothing to the studio and gives the lineage an id that no node
		// there has.
		const std::string Node = *Case.NodeType
			? Studio.AddNode(Case.LineageProject, "root", Case.NodeType, R"({"texture_asset_id": "old-mesh"})")
			: std::string("node-missing");
		GiveLineage(Mesh, FString(Case.LineageProject), FString(Node.c_str()), Case.bStale);
		ScriptRuns({{"SUCCEEDED"}});
		// Drops the requests of earlier cases, so the counts below belong to this run alone.
		Service.ClearRequests();

		const TSharedPtr<FTeskuJob> Job = RunToEnd("{\"object_name\": \"" + Utf8(Label) + "\", \"prompt\": \"brushed copper\"}");
		ASSERT_TRUE(Job.IsValid());
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		EXPECT_EQ(Count("POST", "/mcp/v2/uploads"), Case.Uploads);
		EXPECT_EQ(Count("POST", "/graphs/root/nodes"), Case.NodesMade);
		EXPECT_EQ(SourceField(*Job, TEXT("mode")), Case.Mode);
		EXPECT_TRUE(Logged(*Job, Case.Level, Case.Line));
		const std::string Rebound = SourceField(*Job, TEXT("rebound_node_id"));
		EXPECT_EQ(Rebound != "<none>", Case.bRebound) << Rebound;

		const std::vector<TSharedPtr<FJsonObject>> Edits = Bodies("POST", "/mcp/executions/3d-retexture");
		ASSERT_EQ(Edits.size(), 1u);
		const std::vector<TSharedPtr<FJsonObject>> Links = Bodies("POST", "/links");
		ASSERT_FALSE(Links.empty());
		// Relies on order: the first link the run posts is the one from the mesh's node into the
		// edit. If another link were made earlier, Feed would name the wrong node.
		const std::string Feed = Utf8(FTeskuParams::Str(Links[0], TEXT("source_id"), FString()));
		if (Case.Uploads == 0)
		{
			EXPECT_EQ(Utf8(FTeskuParams::Str(Edits[0], TEXT("mesh_asset_id"), FString())), "old-mesh") << "the service's own mesh asset is edited";
			EXPECT_EQ(SourceField(*Job, TEXT("source_node_id")), Node);
			EXPECT_EQ(SourceField(*Job, TEXT("source_project_id")), Case.LineageProject);
			if (Case.bRebound)
			{
				EXPECT_EQ(Feed, Rebound) << "the new node feeds the edit";
				// Looks at the new node in the run's own project. It has to carry the old asset
				// id, which shows the mesh was reused there and not sent again.
				EXPECT_EQ(Studio.NodeProperty("proj-1", "root", Rebound, "texture_asset_id"), "old-mesh");
			}
			else
			{
				EXPECT_EQ(Feed, Node) << "the found node feeds the edit itself";
			}
		}
		else
		{
			// An upload gets an id of its own, so the edit must not name the old asset, even where
			// the lineage still points to it.
			EXPECT_NE(Utf8(FTeskuParams::Str(Edits[0], TEXT("mesh_asset_id"), FString())), "old-mesh");
			EXPECT_EQ(SourceField(*Job, TEXT("source_node_id")), "<none>");
		}
		// Holds for branch and upload alike: the finished edit's mesh is recorded however the run
		// began.
		EXPECT_EQ(SourceField(*Job, TEXT("edit_mesh_asset_id")), "edit-mesh");
	}
}

// Each case runs twice on one mesh. The first run fails but leaves a finished retexture on file;
// the second differs in a single respect and must not pick it up. Resuming would show as a mode
// other than "upload" and as no new edit request.
TEST_F(FRetextureSourceTest, AKeptRetextureIsResumedOnlyForTheSameWorkflowReferenceAndMaterials)
{
	struct FCase
	{
		const char* Name;
		/** What the second request adds to the first one's parameters. */
		std::string Extra;
		// Changes the mesh between the two runs while the request text stays the same, so the
		// materials alone must rule out the kept result.
		bool bChangeMaterial;
	};
	const FString Reference = WriteImage(TEXT("swatch.png"));
	const FCase Cases[] = {
		{"another workflow", R"(, "workflow": "sequential")", false},
		{"a reference image", ", \"reference_path\": \"" + Utf8(Reference) + "\"", false},
		{"changed materials", "", true},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Label = FString::Printf(TEXT("Cup%d"), Index);
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/Props/SM_Cup%d"), Index++), UnwrappedBox());
		Place(Mesh, *Label);
		// Left without its closing brace so that Extra can be appended. The workflow case
		// therefore carries "workflow" twice and depends on the later value, "sequential", being
		// the one that counts.
		const std::string Params = "{\"object_name\": \"" + Utf8(Label) + "\", \"prompt\": \"brushed copper\", \"workflow\": \"multiview\"";
		ScriptRuns({{"FAILED"}, {"FAILED"}});
		const TSharedPtr<FTeskuJob> Failed = RunToEnd(Params + "}");
		ASSERT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
		// Proves there is something to resume. Without it the second run would start afresh merely
		// for lack of a kept entry, and the checks below would pass for the wrong reason.
		ASSERT_TRUE(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Mesh->GetPathName()));

		// Index has already been raised, so the third case, on SM_Cup2, creates M_Other3. The swap
		// has to come after the failed run, whose entry belongs to the old material.
		if (Case.bChangeMaterial) { Mesh->SetMaterial(0, NewMaterial(*FString::Printf(TEXT("/Game/Props/M_Other%d"), Index))); }
		ScriptRuns({{"SUCCEEDED"}});
		Service.ClearRequests();
		const TSharedPtr<FTeskuJob> Again = RunToEnd(Params + Case.Extra + "}");
		ASSERT_EQ(Again->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Again->GetError().Message);
		EXPECT_EQ(SourceField(*Again, TEXT("mode")), "upload") << "a different request starts afresh";
		EXPECT_EQ(Count("POST", "/mcp/executions/3d-retexture"), 1);
	}
}

// Stops a new_object run while its edit is still being polled, then checks the stage it reports,
// the actors left in the level and the pending file.
TEST_F(FRetextureSourceTest, ACancelInTheEditWaitFailsTheEditStageAndTakesTheCopyAway)
{
	AStaticMeshActor* Mug = Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	FFakeStudio::FRunScript Edit;
	// No end status is scripted, so the edit is still waiting when the cancel arrives.
	Edit.Statuses = {"RUNNING"};
	Studio.ScriptNextRun(Edit);
	// Asked for before the job starts so the request is recorded. It is a reference, so the array
	// read further down holds what was added in the meantime.
	TArray<TSharedPtr<FTeskuRetextureRequest>>& Requests = RecordRequests();
	const TSharedPtr<FTeskuJob> Job = JobOf(Ok(TEXT("retexture"), R"({"actor": "Mug", "prompt": "brushed copper", "result": "new_object"})"));
	ASSERT_TRUE(Job.IsValid());
	// Waits until the edit has an execution id and has been polled at least once. An earlier
	// cancel could land in a stage before the edit, and failed_stage would then be something else.
	ASSERT_TRUE(UE::Testing::PumpUntil([this, &Job]()
		{
			const std::string Run = Detail(*Job, TEXT("edit_execution_id"));
			// Detail gives JSON text, so a string keeps its quotes: "run-7" is seven characters
			// long, and substr(1, 5) leaves run-7. The size test turns down an empty string, which
			// is just the two quotes.
			return Run.size() > 2 && Studio.RunPolls(Run.substr(1, Run.size() - 2)) > 0;
		}, 30.0));
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue());
	// The cancel is only a request; the final status and the clean-up can be read once the job has
	// ended.
	ASSERT_TRUE(WaitForJob(Job->Id));

	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), "\"edit\"");
	EXPECT_EQ(Count("POST", "/mcp/executions/pbr"), 0);
	ASSERT_EQ(Requests.Num(), 1);
	const FTeskuRetextureRequest& Request = *Requests[0];
	EXPECT_FALSE(Request.CopyActor.IsValid()) << "the copy made for the run is gone";
	// The request ends up naming the original actor, not the copy that was removed.
	EXPECT_EQ(Request.Target.Actor.Get(), Mug);
	EXPECT_EQ(Utf8(Request.ObjectName), "Mug");
	int32 Copies = 0;
	// Counts all static mesh actors in the editor world, where this test placed one. A copy left
	// behind would make it two.
	for (TActorIterator<AStaticMeshActor> It(GEditor->GetEditorWorldContext().World()); It; ++It) { ++Copies; }
	EXPECT_EQ(Copies, 1);
	EXPECT_EQ(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->Values.Num(), 0) << "nothing finished, nothing kept";
}

// Both cases send the same image and label and differ only in whether the prompt contains @swatch.
// The image must reach the edit and be linked in the graph either way; the mention affects just
// the prompt text and the log.
TEST_F(FRetextureSourceTest, TheReferenceImageIsLinkedAndNamedInThePromptOnlyWhenMentioned)
{
	struct FCase
	{
		const char* Name;
		const char* Prompt;
		bool bMentioned;
	};
	const FCase Cases[] = {
		{"mentioned", "copper like @swatch", true},
		{"not mentioned", "brushed copper", false},
	};
	const FString Reference = WriteImage(TEXT("swatch.png"));
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FString Label = FString::Printf(TEXT("Jar%d"), Index);
		Place(NewMesh(*FString::Printf(TEXT("/Game/Props/SM_Jar%d"), Index++), UnwrappedBox()), *Label);
		ScriptRuns({{"SUCCEEDED"}});
		Service.ClearRequests();
		const TSharedPtr<FTeskuJob> Job = RunToEnd("{\"object_name\": \"" + Utf8(Label) + "\", \"prompt\": \"" + Case.Prompt + "\", \"enhance\": \"\", "
			"\"reference_label\": \"swatch\", \"reference_path\": \"" + Utf8(Reference) + "\"}");
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		const std::string ReferenceId = Detail(*Job, TEXT("reference_asset_id"));
		// More than two characters means the id between the quotes is not empty. An empty id would
		// be found in any prompt, and the mention check below would prove nothing.
		ASSERT_GT(ReferenceId.size(), 2u);
		const std::string Id = ReferenceId.substr(1, ReferenceId.size() - 2);

		const std::vector<TSharedPtr<FJsonObject>> Edits = Bodies("POST", "/mcp/executions/3d-retexture");
		ASSERT_EQ(Edits.size(), 1u);
		EXPECT_EQ(Utf8(FTeskuParams::Str(Edits[0], TEXT("reference_image_asset_id"), FString())), Id);
		const std::string Sent = Utf8(FTeskuParams::Str(Edits[0], TEXT("prompt"), FString()));
		const std::string Info = "The prompt does not mention @swatch; the reference image guides the look overall.";
		if (Case.bMentioned)
		{
			// The prompt that goes out has to contain the image's asset id, which the typed text
			// did not.
			EXPECT_NE(Sent.find(Id), std::string::npos) << Sent;
			EXPECT_FALSE(Logged(*Job, ETeskuJobLogLevel::Info, Info));
		}
		else
		{
			EXPECT_EQ(Sent, Case.Prompt) << "sent unchanged";
			EXPECT_TRUE(Logged(*Job, ETeskuJobLogLevel::Info, Info));
		}

		// The image node sits under the mesh node and feeds the edit's references.
		bool bLinked = false;
		for (const TSharedPtr<FJsonObject>& Link : Bodies("POST", "/links"))
		{
			// A run posts several links; the one that ends in the edit's "references" socket
			// belongs to the image.
			if (Utf8(FTeskuParams::Str(Link, TEXT("target_socket_id"), FString())) != "references") { continue; }
			bLinked = Utf8(FTeskuParams::Str(Link, TEXT("source_socket_id"), FString())) == "image";
			const std::string Image = Studio.NodeJson("proj-1", "root", Utf8(FTeskuParams::Str(Link, TEXT("source_id"), FString())));
			EXPECT_NE(Image.find("\"type\":\"image\""), std::string::npos) << Image;
			const TSharedPtr<FJsonObject> Position = FTeskuParams::Obj(Json(Image), TEXT("position"));
			// Index is already one ahead, so Index - 1 is the number of this case. The first gives
			// row -2 and y = -2 * 400 + 200 = -600, the second row -3 and y = -1000: each run in
			// the shared graph takes the next row.
			const double Row = -2.0 - (Index - 1);
			EXPECT_DOUBLE_EQ(FTeskuParams::Num(Position, TEXT("y"), 0.0), Row * 400.0 + 200.0) << Image;
		}
		// Needed because the loop checks nothing when no link goes to "references".
		EXPECT_TRUE(bLinked);
	}
}

// The image is small enough when the command accepts it and too large when the run reads it, so
// the limit has to be tested again at the start of the run. The failure must come before any edit
// is requested.
TEST_F(FRetextureSourceTest, AReferenceThatGrewPastItsCapBeforeTheRunFailsTheReferenceStage)
{
	Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	const FString Reference = WriteImage(TEXT("swatch.png"));
	ScriptRuns({{"SUCCEEDED"}});
	// The run waits behind another one while the file grows.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FName(TEXT("retexture")));
	const TSharedPtr<FJsonObject> Queued = Ok(TEXT("retexture"),
		R"({"object_name": "Mug", "prompt": "brushed copper", "queue": true, "reference_path": ")" + Utf8(Reference) + "\"}");
	// Confirms that the run is really waiting. Had it started at once, it might have read the
	// small file before it was replaced.
	ASSERT_TRUE(FTeskuParams::Bool(Queued, TEXT("queued"), false)) << JsonText(Queued);
	TArray<uint8> Grown = SolidPng(2, 2, FColor::Green);
	// One byte over the limit, which is the smallest size that must fail. The PNG bytes stay at
	// the front and zeros follow, so the file still begins as a PNG and its size is what stops it.
	Grown.SetNumZeroed(TeskuTexture::MaxReferenceImageBytes + 1);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Grown, *Reference));
	FTeskuJobManager::Get().Cancel(Holder->Id);
	ASSERT_TRUE(WaitForJob(Holder->Id));
	// A cancel holds the queue until it is resumed.
	FTeskuRunQueue::Get().Resume(FName(TEXT("retexture")));
	TSharedPtr<FTeskuJob> Job;
	// Finds the started run by its kind in the manager's list. If several matched, the last one
	// listed would be taken.
	for (const TSharedRef<FTeskuJob>& Started : FTeskuJobManager::Get().List(false))
	{
		if (Started->Kind == TEXT("retexture")) { Job = Started; }
	}
	ASSERT_TRUE(Job.IsValid()) << "the queued run started";
	ASSERT_TRUE(WaitForJob(Job->Id));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Message), "The image is over 5 MB.");
	EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), "\"reference\"");
	EXPECT_EQ(Count("POST", "/mcp/executions/3d-retexture"), 0);
}

// Retextures one of three actors that share a mesh, with all three selected, and expects the look
// on each actor while the mesh asset keeps its own material.
TEST_F(FRetextureSourceTest, TwoSelectedCopiesAreNamedInTheMessageAndGetTheLook)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox());
	AStaticMeshActor* A = Place(Mesh, TEXT("A"));
	AStaticMeshActor* B = Place(Mesh, TEXT("B"));
	AStaticMeshActor* C = Place(Mesh, TEXT("C"));
	// A is both target and part of the selection, yet it must not count as a copy of itself: the
	// message says 2, and the result lists only B and C.
	SelectActors({A, B, C});
	ScriptRuns({{"SUCCEEDED"}});
	const TSharedPtr<FTeskuJob> Job = RunToEnd(R"({"object_name": "A", "prompt": "brushed copper", "scope": "family", "apply_to": "actor"})");
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Done. Retextured A and 2 selected copies.");
	EXPECT_EQ(JsonText(Job->GetResult()->TryGetField(TEXT("family"))), R"(["B","C"])");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("apply_to"), FString())), "actor");
	// Compares material pointers, so the copies must use the very material A received, not an
	// equal one made for each.
	EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(0), A->GetStaticMeshComponent()->GetMaterial(0));
	EXPECT_EQ(C->GetStaticMeshComponent()->GetMaterial(0), A->GetStaticMeshComponent()->GetMaterial(0));
	EXPECT_NE(Mesh->GetMaterial(0), A->GetStaticMeshComponent()->GetMaterial(0)) << "only the actors";
	// The credits request may come after the job has ended, so the test pumps until it is seen.
	// Draining the remaining jobs before the exact count lets a second, unwanted refresh show up.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Count("GET", "/credits") > 0; }, 30.0)) << "the credits are refreshed";
	DrainJobs();
	EXPECT_EQ(Count("GET", "/credits"), 1);
}

// Produces one successful and one failed run, then searches job snapshots, captured log lines,
// files in the project folder and request bodies for the key.
TEST_F(FRetextureSourceTest, TheApiKeyIsInNoParamsDetailsResultLogOrFile)
{
	Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	const FString Reference = WriteImage(TEXT("swatch.png"));
	// Has to exist before the first run, or that run's log lines would not be among those
	// searched.
	FLogCapture Log;
	// The first scripted run fails and the job still succeeds, so the text written about a failed
	// attempt is part of what gets searched.
	ScriptRuns({{"FAILED"}, {"SUCCEEDED"}});
	const TSharedPtr<FTeskuJob> Done = RunToEnd(R"({"object_name": "Mug", "prompt": "copper like @reference", "reference_path": ")" + Utf8(Reference) + "\"}");
	ASSERT_EQ(Done->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Done->GetError().Message);
	// A failed run too, so the failure journal has a line.
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("deleted-project");
	const TSharedPtr<FTeskuJob> Failed = RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper"})");
	ASSERT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	// Lets outstanding work finish first, so that late log lines and files are included in the
	// search.
	DrainJobs();

	const std::string Key = ApiKey;
	for (const TSharedPtr<FTeskuJob>& Job : {Done, Failed})
	{
		const std::string Snapshot = JsonText(Job->Snapshot(0, true));
		EXPECT_EQ(Snapshot.find(Key), std::string::npos) << Snapshot;
		// Shows that the snapshot really holds the details. If they were left out, not finding the
		// key would say nothing about them.
		EXPECT_NE(Snapshot.find("\"details\""), std::string::npos);
	}
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_EQ(Utf8(Line.Message).find(Key), std::string::npos) << Utf8(Line.Message); }
	TArray<FString> Written;
	// Goes through all subfolders and returns files without directories. The check that follows
	// makes sure the search had something to read.
	IFileManager::Get().FindFilesRecursive(Written, *Project.Path(), TEXT("*"), true, false);
	ASSERT_FALSE(Written.IsEmpty());
	for (const FString& Path : Written)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *Path);
		EXPECT_FALSE(Text.Contains(FString(ApiKey))) << Utf8(Path);
	}
	// The key did go to the service, and only there.
	for (const FFakeRequest& Request : Service.Requests()) { EXPECT_EQ(Request.Body.find(Key), std::string::npos) << Request.Path; }
	// Also confirms that ApiKey is the key these runs used, so the searches above were not looking
	// for a string that was never in play.
	EXPECT_NE(Service.Requests().front().Header("Authorization").find(Key), std::string::npos);
}

// Calls the preparation step directly, without a job. At most one of Branch and DerivedFrom may be
// set: Branch for an unchanged mesh with automatic source, DerivedFrom for a changed one, and
// neither when upload is chosen for an unchanged mesh or there is no lineage.
TEST_F(FRetextureSourceTest, ABatchEditBranchesFromAnUnchangedMeshAndNotesWhereAChangedOneCameFrom)
{
	struct FCase
	{
		const char* Name;
		bool bLineage;
		bool bStale;
		bool bSourceAuto;
		bool bBranch;
		bool bDerivedFrom;
		// The default lets the other cases leave this value out. The case that sets it expects a
		// fingerprint in the earlier form to count as unchanged still.
		bool bKeptByAnEarlierBuild = false;
	};
	const FCase Cases[] = {
		{"unchanged, source auto", true, false, true, true, false},
		{"unchanged, kept by an earlier build", true, false, true, true, false, true},
		{"unchanged, source upload", true, false, false, false, false},
		{"changed", true, true, true, false, true},
		{"no lineage", false, false, true, false, false},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/Props/SM_Bowl%d"), Index++), UnwrappedBox());
		const FTeskuMeshTarget Target = FTeskuMeshTarget::FromMesh(Mesh);
		if (Case.bLineage)
		{
			UTeskuAssetUserData* Record = TeskuTexture::FindOrAddAssetUserData(Mesh, true);
			Record->Lineage.ProjectId = TEXT("proj-1");
			Record->Lineage.NodeId = TEXT("node-4");
			// The stale text is tested first, so a case with both flags set would count as
			// changed.
			Record->Lineage.Fingerprint = Case.bStale ? FString(TEXT("stale"))
				: Case.bKeptByAnEarlierBuild ? TeskuTestFingerprint::EarlierForm(Target) : Target.MaterialFingerprint();
		}
		const TValueOrError<FTeskuPreparedMesh, FTeskuError> Prepared = TeskuTexture::PrepareMeshForEdit(Target, false, Case.bSourceAuto, TEXT("Bowl"));
		ASSERT_TRUE(Prepared.HasValue()) << Utf8(Prepared.GetError().Message);
		// The mesh data must be there in each case, including those that can branch and might not
		// need an upload.
		EXPECT_FALSE(Prepared.GetValue().Glb.IsEmpty());
		EXPECT_EQ(Prepared.GetValue().Branch.IsValid(), Case.bBranch);
		EXPECT_EQ(Prepared.GetValue().DerivedFrom.IsValid(), Case.bDerivedFrom);
		for (const TSharedPtr<FJsonObject>& Record : {Prepared.GetValue().Branch, Prepared.GetValue().DerivedFrom})
		{
			if (!Record.IsValid()) { continue; }
			EXPECT_EQ(Utf8(Record->GetStringField(TEXT("node_id"))), "node-4");
			// The lineage above sets no graph id, so "root" has to come from the default.
			EXPECT_EQ(Utf8(Record->GetStringField(TEXT("graph_id"))), "root");
		}
	}
	// An empty target stands for a mesh that has gone. The error takes its name from the label
	// passed in, since the target has none to offer.
	const TValueOrError<FTeskuPreparedMesh, FTeskuError> Gone = TeskuTexture::PrepareMeshForEdit(FTeskuMeshTarget(), false, true, TEXT("Bowl"));
	ASSERT_TRUE(Gone.HasError());
	EXPECT_EQ(Utf8(Gone.GetError().Code + TEXT(": ") + Gone.GetError().Message), "not_found: 'Bowl' no longer exists.");
}
