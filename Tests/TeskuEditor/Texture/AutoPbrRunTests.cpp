// Auto PBR runs against the fake service: groups of four as one batch, a lone mesh or a condition
// image as one run per mesh, each item's failure kept to itself, the run's result when nothing is
// done, a cancel part-way, and engine content left alone.
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/Material.h"
#include "Misc/FileHelper.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "RetextureJobFixture.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "Texture/TeskuAutoPbrRun.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Runs pbr_generate from the command to the finished look. A test places meshes, queues them
	// by label, scripts one service run for each mesh expected to reach the service, generates,
	// and then reads the requests the fake service received, the queue and the materials. Scripts
	// are used up in queue order, so they have to be added in that order too.
	class FAutoPbrRunTest : public FRetextureJobTest
	{
	protected:
		void SetUp() override
		{
			FRetextureJobTest::SetUp();
			Painted = NewBaseMaterial(TEXT("/Game/Materials/M_Painted"));
			for (UMaterialExpression* Expression : Painted->GetExpressions())
			{
				// Without a texture here the meshes would be turned down before upload with "No
				// base-colour texture found.", as the unpainted ones in these tests are.
				if (auto* Sample = Cast<UMaterialExpressionTextureSampleParameter2D>(Expression)) { Sample->Texture = NewTexture(TEXT("/Game/Materials/T_Paint"), 4, 4); }
			}
			const TArray<uint8> Bytes = SolidPng(4, 4, FColor(90, 140, 60));
			// PNG data contains zero bytes, so the string is built with an explicit length; from
			// the pointer alone it would end at the first zero.
			Files.Put("albedo.png", std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()));
		}

		/** A placed mesh whose material samples a base-colour texture, as Auto PBR needs. */
		AStaticMeshActor* PlacePainted(const FString& Label)
		{
			// The asset name is SM_ plus the label, which lets tests load the mesh by path later.
			// The actor carries the bare label.
			UStaticMesh* Mesh = NewMesh(*(FString(TEXT("/Game/Props/SM_")) + Label), UnwrappedBox(), {TEXT("Body")}, {Painted});
			return Place(Mesh, *Label);
		}

		/** The next service run (single or batch entry) ends as given; with maps unless told otherwise. */
		void ScriptPbr(std::vector<std::string> Statuses = {"SUCCEEDED"}, bool bMaps = true, const std::string& Message = std::string())
		{
			FFakeStudio::FRunScript Run;
			Run.Statuses = std::move(Statuses);
			Run.ErrorMessage = Message;
			// "{}" stands for a run that delivers no maps. Together with SUCCEEDED it gives a run
			// that ends well and still leaves nothing to apply.
			Run.MapsJson = bMaps ? "{\"default/albedo\":{\"download_url\":\"" + Files.Url("albedo.png") + "\"}}" : "{}";
			Studio.ScriptNextRun(Run);
		}

		// Starts a run and waits for its end. The checks are EXPECT because ASSERT needs a
		// function that returns void, so after a failed start the caller can get an invalid
		// pointer.
		TSharedPtr<FTeskuJob> Generate(const std::string& Params = "{}")
		{
			const TSharedPtr<FTeskuJob> Job = JobOf(Ok(TEXT("pbr_generate"), Params));
			EXPECT_TRUE(Job.IsValid());
			if (Job.IsValid()) { EXPECT_TRUE(WaitForJob(Job->Id)); }
			return Job;
		}

		/** "label:STATUS:detail" per item, joined by "|". */
		static std::string Items()
		{
			// Reads the queue in memory, not the file, so the detail texts are those the run has
			// just set.
			std::string Out;
			for (const FTeskuPbrQueueItem& Item : FTeskuTextureState::Get().Queue)
			{
				if (!Out.empty()) { Out += "|"; }
				Out += Utf8(Item.Label + TEXT(":") + Item.Status + TEXT(":") + Item.Detail);
			}
			return Out;
		}

		// The material before any look. Tests compare slot 0 with it to see whether a look was
		// applied.
		UMaterial* Painted = nullptr;
	};
}

// Needs no fixture: the grouping works on a plain list of indices.
TEST(FAutoPbrGroupsTest, QueueIndicesAreCutIntoGroupsOfFour)
{
	struct FCase
	{
		int32 Count;
		TArray<int32> Sizes;
	};
	// Full groups come first and the rest forms the last one: 9 is cut into 4, 4 and 1. Five
	// leaves a group of one, which a run sends by itself.
	const FCase Cases[] = {{1, {1}}, {4, {4}}, {5, {4, 1}}, {7, {4, 3}}, {9, {4, 4, 1}}};
	for (const FCase& Case : Cases)
	{
		TArray<int32> Indices;
		// The indices are doubled (0, 2, 4 and so on), so a group filled with positions in the
		// list instead of the queue indices themselves would fail.
		for (int32 Index = 0; Index < Case.Count; ++Index) { Indices.Add(Index * 2); }
		TArray<int32> Sizes;
		// Runs on across the groups without a restart, so the order is checked from one group to
		// the next as well as inside each.
		int32 Next = 0;
		for (const TArray<int32>& Group : TeskuTexture::PbrGroups(Indices))
		{
			Sizes.Add(Group.Num());
			for (const int32 Index : Group) { EXPECT_EQ(Index, Indices[Next++]) << "in queue order"; }
		}
		EXPECT_EQ(Sizes, Case.Sizes) << Case.Count;
	}
}

TEST_F(FAutoPbrRunTest, SevenMeshesGoAsBatchesOfFourAndThreeAndEachGetsItsLook)
{
	TArray<FString> Names;
	for (int32 Index = 0; Index < 7; ++Index) { Names.Add(PlacePainted(FString::Printf(TEXT("Crate%d"), Index))->GetActorLabel()); }
	Ok(TEXT("pbr_add"), "{\"names\": [\"" + Utf8(FString::Join(Names, TEXT("\", \""))) + "\"]}");
	// One script per mesh, not per batch: the batch of four uses four of them and the batch of
	// three the rest.
	for (int32 Index = 0; Index < 7; ++Index) { ScriptPbr(); }
	const TSharedPtr<FTeskuJob> Job = Generate();
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Batch complete: 7 done, 0 failed.");

	const std::vector<TSharedPtr<FJsonObject>> Batches = Bodies("POST", "/batch/pbr/mesh");
	ASSERT_EQ(Batches.size(), 2u);
	EXPECT_EQ(Batches[0]->GetArrayField(TEXT("asset_ids")).Num(), 4);
	EXPECT_EQ(Batches[1]->GetArrayField(TEXT("asset_ids")).Num(), 3);
	// Seven leaves three over, which is still a batch, so the endpoint for single runs is not
	// used.
	EXPECT_EQ(Count("POST", "/pbr/execute/mesh"), 0);
	std::vector<std::string> Uploads;
	for (const TSharedPtr<FJsonObject>& Body : Bodies("POST", "/api/public/v1/uploads")) { Uploads.push_back(Utf8(Body->GetStringField(TEXT("filename")))); }
	ASSERT_EQ(Uploads.size(), 7u);
	// The upload is named after the actor's label, not after its mesh SM_Crate0.
	EXPECT_EQ(Uploads[0], "Crate0.glb");

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(FTeskuParams::Int(Result, TEXT("done"), -1), 7);
	EXPECT_EQ(FTeskuParams::Int(Result, TEXT("failed"), -1), 0);
	for (const FTeskuPbrQueueItem& Item : FTeskuTextureState::Get().Queue)
	{
		EXPECT_EQ(Utf8(Item.Status + TEXT(" ") + Item.Detail), "DONE PBR applied.");
		// The look folder is made beside the mesh, under Looks in the mesh's own folder.
		EXPECT_NE(Utf8(Item.OutputDir).find("/Game/Props/Looks/PBR_"), std::string::npos) << Utf8(Item.OutputDir);
	}
	// Loaded by path to look at the asset itself: the look and its record are put on the mesh, not
	// on the placed actor.
	UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_Crate0.SM_Crate0"));
	const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	ASSERT_NE(Record, nullptr);
	ASSERT_EQ(Record->Looks.Num(), 1);
	EXPECT_FALSE(Record->Looks[0].PbrAssetId.IsEmpty());
	EXPECT_EQ(Utf8(Record->Looks[0].Name), Utf8(TEXT("PBR_") + Record->Looks[0].PbrAssetId.Left(8))) << "PBR_ and at most 8 characters of the run id";
	EXPECT_NE(Mesh->GetMaterial(0), Painted) << "the asset shows the look";
	const FString Material = Mesh->GetMaterial(0)->GetName();
	EXPECT_TRUE(Material.StartsWith(TEXT("MI_Crate0"))) << "named without SM_: " << Utf8(Material);
	// The refresh may come after the job has ended, so the engine loop is pumped for up to 30
	// seconds instead of counting at once.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Count("GET", "/credits") > 0; }, 30.0)) << "the credits are refreshed";
}

TEST_F(FAutoPbrRunTest, FiveMeshesAreABatchAndOneRunAndAConditionImageSendsEachAlone)
{
	for (int32 Index = 0; Index < 5; ++Index) { PlacePainted(FString::Printf(TEXT("Box%d"), Index)); }
	Ok(TEXT("pbr_add"), R"({"names": ["Box0", "Box1", "Box2", "Box3", "Box4"]})");
	for (int32 Index = 0; Index < 5; ++Index) { ScriptPbr(); }
	const TSharedPtr<FTeskuJob> Batched = Generate();
	ASSERT_EQ(Batched->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Batched->GetError().Message);
	// Five is cut into 4 and 1: one batch request, and one single run for the rest.
	EXPECT_EQ(Count("POST", "/batch/pbr/mesh"), 1);
	EXPECT_EQ(Count("POST", "/pbr/execute/mesh"), 1) << "the fifth runs alone";

	// Two more with a condition image file: one upload of it, and each mesh run on its own against it.
	PlacePainted(TEXT("Jar0"));
	PlacePainted(TEXT("Jar1"));
	Ok(TEXT("pbr_add"), R"({"names": ["Jar0", "Jar1"]})");
	ScriptPbr();
	ScriptPbr();
	// Drops the requests of the first run, so that the counts below belong to the second run
	// alone.
	Service.ClearRequests();
	const FString Condition = WriteFile(TEXT("cond.png"), 0);
	// WriteFile supplies the path; the content is then replaced with a real PNG.
	FFileHelper::SaveArrayToFile(SolidPng(2, 2, FColor::Red), *Condition);
	const TSharedPtr<FTeskuJob> Single = Generate("{\"condition_image_path\": \"" + Utf8(Condition) + "\"}");
	ASSERT_EQ(Single->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Single->GetError().Message);
	EXPECT_EQ(Count("POST", "/mcp/v2/uploads"), 1) << "the condition image, once";
	EXPECT_EQ(Count("POST", "/batch/pbr/mesh"), 0);
	const std::vector<TSharedPtr<FJsonObject>> Runs = Bodies("POST", "/pbr/execute/mesh");
	// The five boxes are DONE and are not run again, so the two runs are the jars. As a pair
	// without a condition image they would have gone as one batch.
	ASSERT_EQ(Runs.size(), 2u);
	const std::string ConditionId = Utf8(Runs[0]->GetStringField(TEXT("conditioning_image_asset_id")));
	EXPECT_FALSE(ConditionId.empty());
	EXPECT_EQ(Utf8(Runs[1]->GetStringField(TEXT("conditioning_image_asset_id"))), ConditionId);
	// The job detail is compared as JSON text, hence the added quotes.
	EXPECT_EQ(Detail(*Single, TEXT("condition_image_asset_id")), "\"" + ConditionId + "\"");
	EXPECT_TRUE(Logged(*Single, ETeskuJobLogLevel::Info, "With a condition image the meshes are sent one at a time, which takes longer."));
}

// Four items fail, each at a different point, and a fifth succeeds, to show that a failure stops
// neither its group nor the next one.
TEST_F(FAutoPbrRunTest, EachItemFailsOnItsOwnAndTheRunGoesOn)
{
	// Queue order: no base-colour texture, an actor deleted since (its mesh kept), a failed run,
	// a run without maps (these four are one group), then one that works (alone).
	Place(NewMesh(TEXT("/Game/Props/SM_Plain"), UnwrappedBox()), TEXT("Plain"));
	AStaticMeshActor* Gone = PlacePainted(TEXT("Gone"));
	PlacePainted(TEXT("Failing"));
	PlacePainted(TEXT("Empty"));
	PlacePainted(TEXT("Good"));
	Ok(TEXT("pbr_add"), R"({"names": ["Plain", "Gone", "Failing", "Empty", "Good"]})");
	// Destroyed after queuing, so the item still names an actor that can no longer be found.
	Gone->Destroy();
	// Three scripts for five items: Plain and Gone are turned down before the service is called,
	// so these go to Failing, Empty and Good in that order. The upload count of 3 confirms it.
	ScriptPbr({"FAILED"}, false, "out of GPUs");
	ScriptPbr({"SUCCEEDED"}, false);
	ScriptPbr();
	const TSharedPtr<FTeskuJob> Job = Generate();
	// One finished item out of five is enough for the job to succeed; the failures are found in
	// the result and on the items.
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Items(), "Plain:ERROR:No base-colour texture found.|Gone:ERROR:Object no longer exists.|Failing:ERROR:out of GPUs|"
		"Empty:ERROR:Execution ended with status SUCCEEDED.|Good:DONE:PBR applied.");
	EXPECT_EQ(Count("POST", "/api/public/v1/uploads"), 3);
	EXPECT_TRUE(Logged(*Job, ETeskuJobLogLevel::Error, "Failing: out of GPUs"));
	EXPECT_EQ(FTeskuParams::Int(Job->GetResult(), TEXT("failed"), -1), 4);
	const TArray<TSharedPtr<FJsonValue>> Listed = Job->GetResult()->GetArrayField(TEXT("items"));
	ASSERT_EQ(Listed.Num(), 5);
	EXPECT_EQ(Utf8(Listed[0]->AsObject()->GetStringField(TEXT("object"))), "Plain");
	// The field is present with a null value for an item that produced nothing, so readers need
	// not test for its absence.
	EXPECT_TRUE(Listed[0]->AsObject()->GetField<EJson::None>(TEXT("output_dir"))->IsNull());
}

// The same outcome by two routes: an unpainted mesh is stopped before export, a painted one is
// sent and its run fails. The error code tells them apart, and the result lists the item in both.
TEST_F(FAutoPbrRunTest, ARunWithNothingDoneFailsButKeepsItsResult)
{
	struct FCase
	{
		const char* Name;
		bool bPainted;
		const char* Code;
		const char* Message;
	};
	const FCase Cases[] = {
		{"nothing exported", false, "nothing_exported", "No jobs could be exported."},
		{"all failed", true, "all_failed", "Batch complete: 0 done, 1 failed."},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// A new label for each case, Pot0 and then Pot1, keeps the meshes and actors of the two
		// cases apart.
		const FString Label = FString::Printf(TEXT("Pot%d"), Index++);
		if (Case.bPainted) { PlacePainted(Label); }
		else { Place(NewMesh(*(FString(TEXT("/Game/Props/SM_")) + Label), UnwrappedBox()), *Label); }
		// Run and not Ok, because the queue is empty the first time and the clear is refused. The
		// second time it is needed: Pot0 is left with ERROR, would be run again and would raise
		// the failed count to 2.
		Run(TEXT("pbr_clear"));
		Ok(TEXT("pbr_add"), "{\"names\": [\"" + Utf8(Label) + "\"]}");
		ScriptPbr({"FAILED"}, false, "no");
		const TSharedPtr<FTeskuJob> Job = Generate();
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
		EXPECT_EQ(Utf8(Job->GetError().Code + TEXT(": ") + Job->GetError().Message), std::string(Case.Code) + ": " + Case.Message);
		ASSERT_TRUE(Job->GetResult().IsValid());
		EXPECT_EQ(FTeskuParams::Int(Job->GetResult(), TEXT("failed"), -1), 1);
	}
}

// A group is applied as a whole once its runs are over, so a cancel before that point also returns
// the item whose run had already finished.
TEST_F(FAutoPbrRunTest, ACancelInTheSecondRunOfAGroupPutsTheGroupBackToPending)
{
	PlacePainted(TEXT("First"));
	PlacePainted(TEXT("Second"));
	Ok(TEXT("pbr_add"), R"({"names": ["First", "Second"]})");
	ScriptPbr();
	// No final status is scripted, so the second run is still being waited for when the cancel
	// arrives.
	ScriptPbr({"RUNNING"});
	// Passing a condition image by asset id makes the two meshes run one after the other instead
	// of as a batch, and needs no upload.
	const TSharedPtr<FTeskuJob> Job = JobOf(Ok(TEXT("pbr_generate"), R"({"condition_image_asset_id": "cond-9"})"));
	ASSERT_TRUE(Job.IsValid());
	// The first run is over after one status request, so the second request belongs to the second
	// run.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Count("GET", "/pbr/executions/") >= 2; }, 30.0)) << "the second run is being waited for";
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Job->Id).HasValue());
	ASSERT_TRUE(WaitForJob(Job->Id));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Items(), "First:PENDING:Interrupted; queued again.|Second:PENDING:Interrupted; queued again.")
		<< "the first one's maps were downloaded but its group never applied";
	const UStaticMesh* First = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_First.SM_First"));
	EXPECT_EQ(First->GetMaterial(0), Painted);
}

TEST_F(FAutoPbrRunTest, EngineContentIsNeverGivenALook)
{
	// It has the painted material, so a missing texture cannot be the reason for the refusal; what
	// differs from the other meshes is the /Engine path.
	UStaticMesh* Engine = NewMesh(TEXT("/Engine/BasicShapes/SM_Probe"), UnwrappedBox(), {TEXT("Body")}, {Painted});
	Place(Engine, TEXT("Probe"));
	Ok(TEXT("pbr_add"), R"({"names": ["Probe"]})");
	const TSharedPtr<FTeskuJob> Job = Generate();
	// The refused mesh is the only item, so the whole run ends with nothing exported.
	EXPECT_EQ(Utf8(Job->GetError().Code), "nothing_exported");
	EXPECT_EQ(Count("POST", "/api/public/v1/uploads"), 0) << "nothing is spent on it";
	EXPECT_EQ(Engine->GetMaterial(0), Painted) << "the engine's mesh is left as it was";
	const FTeskuPbrQueueItem& Item = FTeskuTextureState::Get().Queue[0];
	EXPECT_EQ(Utf8(Item.Status), "ERROR");
	EXPECT_NE(Utf8(Item.Detail).find("read-only"), std::string::npos) << Utf8(Item.Detail);
	// Not even an empty record is attached to the engine's mesh.
	EXPECT_EQ(Engine->GetAssetUserData<UTeskuAssetUserData>(), nullptr);

	// A retexture of the asset itself is refused before it starts; an actor look is fine.
	EXPECT_EQ(Failure(Run(TEXT("retexture"), R"({"object_name": "Probe", "prompt": "copper", "apply_to": "asset"})")).rfind("read_only: ", 0), 0u);
}
