// The retexture job against the fake studio: the whole run read in the service's request log,
// the look it leaves on the mesh, the PBR retry, resuming a run whose PBR step failed or was cut
// off by a restart, a Save-to project that is gone, and the progress lines.
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "FakeService.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/MaterialInterface.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectUserState.h"
#include "Studio/FakeFileOrigin.h"
#include "Studio/FakeStudio.h"
#include "Support/TeskuEarlierFingerprint.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"
#include "RetextureJobFixture.h"
#include "Api/TeskuGraphRef.h"
#include "Texture/TeskuRetextureApply.h"
#include "Texture/TeskuRetextureJob.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobBodies.h"
#include "Texture/TeskuTextureState.h"

TEST_F(FRetextureJobTest, UploadsRetexturesAddsPbrAndShowsTheLookOnTheMesh)
{
	AStaticMeshActor* Mug = Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	UStaticMesh* Mesh = Mug->GetStaticMeshComponent()->GetStaticMesh();
	UMaterialInterface* Before = Mesh->GetMaterial(0);
	ScriptRuns({{"SUCCEEDED"}});
	const TSharedPtr<FTeskuJob> Job = RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper", "enhance": "", "look_name": "Copper"})");
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Done. Retextured Mug.");

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Utf8(FTeskuParams::Str(Result, TEXT("pbr_asset_id"), FString())), "pbr-1");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Result, TEXT("look"), FString())), "Copper");
	EXPECT_EQ(JsonText(Result->TryGetField(TEXT("maps"))), R"(["default/albedo"])");
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Result, TEXT("source")), TEXT("mode"), FString())), "upload");
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Result, TEXT("source")), TEXT("edit_mesh_asset_id"), FString())), "edit-mesh");
	EXPECT_EQ(Count("POST", "/mcp/v2/uploads"), 1);
	EXPECT_EQ(Count("POST", "/nodes"), 3) << "mesh, 3D retexture and PBR nodes";
	EXPECT_EQ(Count("POST", "/links"), 2);
	for (const FFakeRequest& Request : Files.Requests())
	{
		// HTTP header names ignore case, so the name is lowered before it is compared.
		for (const auto& Header : Request.Headers) { EXPECT_NE(FString(Header.first.c_str()).ToLower(), TEXT("authorization")) << "downloads go without the key"; }
	}

	// The mesh shows the look; the record keeps it, the earlier materials and where it came from.
	EXPECT_NE(Mesh->GetMaterial(0), Before);
	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr);
	ASSERT_EQ(Record->Looks.Num(), 1);
	EXPECT_EQ(Utf8(Record->Looks[0].Name), "Copper");
	EXPECT_EQ(Utf8(Record->Looks[0].PbrAssetId), "pbr-1");
	EXPECT_EQ(Record->OriginalMaterials.Num(), 1);
	EXPECT_EQ(Utf8(Record->Lineage.NodeType), "3d-retexture");
	EXPECT_EQ(Utf8(Record->Lineage.Origin), "retexture");
	EXPECT_EQ(Utf8(Record->Lineage.ProjectId), "proj-1");
	EXPECT_FALSE(Record->Lineage.Fingerprint.IsEmpty());
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ok(TEXT("retexture_state"), R"({"object_name": "Mug"})"), TEXT("status"), FString())), "Done. Retextured Mug.");
	// The finished run left no pending entry behind.
	EXPECT_FALSE(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Mesh->GetPathName()));
}

// One failed PBR run does not end the job: it adds another PBR node and tries again on the same
// retexture. The three nodes of a plain run plus one for the second attempt make the 4 counted
// below.
TEST_F(FRetextureJobTest, APbrRunThatFailsIsTriedOnceMore)
{
	Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	ScriptRuns({{"FAILED"}, {"SUCCEEDED"}});
	const TSharedPtr<FTeskuJob> Job = RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper"})");
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Detail(*Job, TEXT("pbr_attempt")), "2");
	EXPECT_EQ(Count("POST", "/nodes"), 4) << "a second PBR node";
}

TEST_F(FRetextureJobTest, TwoFailedPbrRunsKeepTheRetextureForTheNextRequest)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox());
	Place(Mesh, TEXT("Mug"));
	// Both attempts fail, which uses up the three queued runs; the run that ResumeWithPbrOnly
	// queues is then the next one handed out.
	ScriptRuns({{"FAILED"}, {"FAILED"}});
	const TSharedPtr<FTeskuJob> Failed = RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper"})");
	ASSERT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Failed->GetError().Code), "pbr_failed");
	EXPECT_EQ(Detail(*Failed, TEXT("failed_stage")), "\"pbr\"");
	// The pending file is keyed by the mesh's path name. The entry is what lets the next request
	// skip the upload and the retexture, so a failed PBR stage must leave it in place.
	EXPECT_TRUE(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Mesh->GetPathName()));

	// The same request again: only PBR runs, nothing is uploaded or retextured again.
	ASSERT_TRUE(ResumeWithPbrOnly(R"({"object_name": "Mug", "prompt": "brushed copper"})").IsValid());
	// Success takes the entry away; if it stayed, a later request could resume a retexture that
	// has already been applied.
	EXPECT_FALSE(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Mesh->GetPathName()));
}

// Fakes an entry from an earlier build: a real failed run writes it, then its fingerprint is
// replaced with the earlier form computed from the same mesh. The mesh has not changed, so the job
// has to accept that form too.
TEST_F(FRetextureJobTest, ARunKeptByAnEarlierBuildResumesWhileItsMeshIsUnchanged)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox());
	AStaticMeshActor* Mug = Place(Mesh, TEXT("Mug"));
	ScriptRuns({{"FAILED"}, {"FAILED"}});
	ASSERT_EQ(RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper"})")->GetStatus(), ETeskuJobStatus::Failed);
	const TSharedPtr<FJsonObject> Pending = TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"));
	const TSharedPtr<FJsonObject>* Entry = nullptr;
	// Entry points at the object held inside Pending, so setting the field through it changes
	// Pending itself, which is then written back whole.
	ASSERT_TRUE(Pending->TryGetObjectField(Mesh->GetPathName(), Entry));
	(*Entry)->SetStringField(TEXT("fingerprint"), TeskuTestFingerprint::EarlierForm(FTeskuMeshTarget::FromActor(Mug)));
	ASSERT_TRUE(TeskuTexture::WriteSavedJson(TEXT("retexture_pending.json"), Pending));

	ASSERT_TRUE(ResumeWithPbrOnly(R"({"object_name": "Mug", "prompt": "brushed copper"})").IsValid());
}

TEST_F(FRetextureJobTest, ARestartWhilePbrRunsResumesTheSameRequestWithoutASecondRetexture)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox());
	Place(Mesh, TEXT("Mug"));
	// The sequential retexture finishes; its PBR run is still going when the editor goes away.
	ScriptRuns({{"RUNNING"}});
	// Started without RunToEnd, which would wait for the end of a run that has no final status
	// scripted.
	const TSharedPtr<FTeskuJob> First = JobOf(Ok(TEXT("retexture"), R"({"object_name": "Mug", "prompt": "brushed copper", "workflow": "sequential"})"));
	ASSERT_TRUE(First.IsValid());
	// The PBR execution request is the sign that the retexture has finished. Cancelling earlier
	// could leave no finished retexture to resume.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Count("POST", "/mcp/executions/pbr") == 1; }, 60.0));
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(First->Id).HasValue());
	ASSERT_TRUE(WaitForJob(First->Id));
	ASSERT_TRUE(TeskuTexture::ReadSavedJson(TEXT("retexture_pending.json"))->HasField(Mesh->GetPathName()));

	// A new editor run: the same request, workflow not given, picks up the finished retexture.
	FTeskuTextureState::Shutdown();
	// This request leaves out the workflow, so the sequential reported below has to come from the
	// kept run.
	const TSharedPtr<FTeskuJob> Resumed = ResumeWithPbrOnly(R"({"object_name": "Mug", "prompt": "brushed copper"})");
	ASSERT_TRUE(Resumed.IsValid());
	EXPECT_EQ(Utf8(FTeskuParams::Str(Resumed->GetResult(), TEXT("workflow"), FString())), "sequential");
	// ResumeWithPbrOnly cleared the log first, so the PBR run that was cancelled is not in this
	// count.
	EXPECT_EQ(Count("POST", "/mcp/executions/pbr"), 1);
}

TEST_F(FRetextureJobTest, AGoneSaveToProjectFailsTheRunAndIsForgotten)
{
	Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	// SetUp adds proj-1 to the studio and nothing under this id, so the lookup fails. No runs are
	// scripted, because the job ends at the project stage before it needs one.
	UTeskuProjectUserState::Get()->SaveToProjectId = TEXT("deleted-project");
	const TSharedPtr<FTeskuJob> Job = RunToEnd(R"({"object_name": "Mug", "prompt": "brushed copper"})");
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Job->GetError().Code), "project_not_found");
	EXPECT_EQ(Detail(*Job, TEXT("failed_stage")), "\"project\"");
	// The saved id may be cleared a little after the job ends, so the test waits up to 30 seconds
	// rather than reading it once. With the id gone, the next request no longer names the lost
	// project.
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return UTeskuProjectUserState::Get()->SaveToProjectId.IsEmpty(); }, 30.0));
}

TEST_F(FRetextureJobTest, TheAssetsDefaultLookFollowsRetexturesResetsAndSwitches)
{
	FTeskuEditorCommands::RegisterLooks();
	AStaticMeshActor* Mug = Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug"));
	UStaticMesh* Mesh = Mug->GetStaticMeshComponent()->GetStaticMesh();
	const FString Original = FSoftObjectPath(Mesh->GetMaterial(0)).ToString();
	const std::string ByPath = "{\"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}";
	const std::string ByActor = R"({"actor": "Mug"})";

	// What the asset shows, and what list_looks says it and its actor show; the look's material by name.
	auto Shown = [Mesh]() { return FSoftObjectPath(Mesh->GetMaterial(0)).ToString(); };
	// Finds the look by name in the asset's list and returns its first slot's material path, or an
	// empty string when no look has that name.
	auto LookMaterial = [&ByPath](const TCHAR* Name) -> FString
	{
		const TSharedPtr<FJsonObject> Listed = Ok(TEXT("list_looks"), ByPath);
		for (const TSharedPtr<FJsonValue>& Look : Listed->GetArrayField(TEXT("looks")))
		{
			if (Look->AsObject()->GetStringField(TEXT("name")) != Name) { continue; }
			// The mesh has one slot.
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Slot : Look->AsObject()->GetObjectField(TEXT("slots"))->Values) { return Slot.Value->AsString(); }
		}
		return FString();
	};
	// Compares four readings: the material on the mesh, the asset default asked by path and by
	// actor, and the actor's own look. The test gives Mug no look of its own, so it follows the
	// asset and the names must match. The trace names the step, since each call would fail on the
	// same lines.
	auto ExpectAgreed = [&](const TCHAR* Step, const TCHAR* Look, const FString& Material)
	{
		SCOPED_TRACE(Utf8(Step));
		EXPECT_EQ(Utf8(Shown()), Utf8(Material));
		EXPECT_EQ(Utf8(Ok(TEXT("list_looks"), ByPath)->GetStringField(TEXT("asset_default"))), Utf8(Look));
		const TSharedPtr<FJsonObject> OnActor = Ok(TEXT("list_looks"), ByActor);
		EXPECT_EQ(Utf8(OnActor->GetStringField(TEXT("asset_default"))), Utf8(Look));
		EXPECT_EQ(Utf8(OnActor->GetStringField(TEXT("actor_look"))), Utf8(Look));
	};

	// Each pass queues its own runs, because the previous pass used them up. Both passes serve the
	// same PBR asset and the same albedo, so the look name is what sets the two results apart.
	for (const char* Name : {"A", "B"})
	{
		ScriptRuns({{"SUCCEEDED"}});
		const TSharedPtr<FTeskuJob> Job = RunToEnd(std::string(R"({"object_name": "Mug", "prompt": "paint", "enhance": "", "look_name": ")") + Name + "\"}");
		ASSERT_TRUE(Job.IsValid());
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	}
	const FString A = LookMaterial(TEXT("A"));
	const FString B = LookMaterial(TEXT("B"));
	ASSERT_FALSE(A.IsEmpty());
	ASSERT_NE(Utf8(A), Utf8(B));
	ExpectAgreed(TEXT("after the second retexture"), TEXT("B"), B);

	Ok(TEXT("set_look"), "{\"look\": \"B\", \"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}");
	ExpectAgreed(TEXT("set_look B while it shows B"), TEXT("B"), B);

	// The reset brings back the material the mesh had before the first retexture, not look A, and
	// the default is then named Original.
	Ok(TEXT("reset_look"), ByPath);
	ExpectAgreed(TEXT("reset_look"), TEXT("Original"), Original);

	// The reset takes the look off the mesh but not out of its list, so B can be chosen again.
	Ok(TEXT("set_look"), "{\"look\": \"B\", \"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}");
	ExpectAgreed(TEXT("set_look B after the reset"), TEXT("B"), B);

	Ok(TEXT("set_look"), "{\"look\": \"A\", \"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}");
	ExpectAgreed(TEXT("set_look A"), TEXT("A"), A);
	Ok(TEXT("set_look"), "{\"look\": \"Original\", \"asset_path\": \"" + Utf8(Mesh->GetPathName()) + "\"}");
	ExpectAgreed(TEXT("set_look Original"), TEXT("Original"), Original);
}

TEST(FRetextureProgressLine, NamesTheLabelTheStatusAndTheTime)
{
	// 65 seconds are 1 minute and 5 seconds, with the seconds padded to two digits.
	EXPECT_EQ(Utf8(TeskuTexture::RunProgressLine(TEXT("Retexturing"), TEXT("RUNNING"), 65.0)), "Retexturing (Running, 1m 05s)...");
	// Under a minute the minutes are left out, and 9.4 shows as 9.
	EXPECT_EQ(Utf8(TeskuTexture::RunProgressLine(TEXT("Adding PBR"), TEXT("PENDING"), 9.4)), "Adding PBR (Pending, 9s)...");
}

namespace
{
	// Needs no fake studio: its test calls ApplyLookToTarget directly with map bytes made in
	// memory, so it builds on the plain texture command fixture.
	class FRetextureApplyTest : public FTextureCommandTest
	{
	protected:
		static TeskuTexture::FMapBytes Albedo() { return {{TEXT("default/albedo"), SolidPng(4, 4, FColor(30, 120, 200))}}; }
	};
}

TEST_F(FRetextureApplyTest, AnAssetLookChangesTheMeshAndAnActorLookOnlyTheActorAndItsCopies)
{
	const FTeskuGraphRef Graph(TEXT("proj-1"), TEXT("root"));
	{
		UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox());
		AStaticMeshActor* A = Place(Mesh, TEXT("A"));
		AStaticMeshActor* B = Place(Mesh, TEXT("B"));
		UMaterialInterface* Before = Mesh->GetMaterial(0);
		// False puts the look on the asset. B is passed as a copy, yet needs no change of its own,
		// because a component without a material override shows its mesh's material.
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied = TeskuTexture::ApplyLookToTarget(FTeskuMeshTarget::FromActor(A), false,
			{B}, Albedo(), TEXT("pbr-1"), Graph, TEXT("node-1"), TEXT("mesh-1"), TEXT("Blue"));
		ASSERT_TRUE(Applied.HasValue()) << Utf8(Applied.GetError().Message);
		const std::string Materials = JsonText(Applied.GetValue()->TryGetField(TEXT("materials")));
		EXPECT_NE(Materials.find("/Looks/Blue/"), std::string::npos) << Materials;
		EXPECT_EQ(Materials.find("SM_Mug"), std::string::npos) << "the SM_ prefix is left out of the names: " << Materials;
		EXPECT_NE(Mesh->GetMaterial(0), Before);
		EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(0), Mesh->GetMaterial(0)) << "the copy shows the changed asset, untouched";
		const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		ASSERT_NE(Record, nullptr);
		EXPECT_EQ(Record->Looks.Num(), 1);
		EXPECT_EQ(Utf8(Record->Lineage.NodeId), "node-1");
		EXPECT_EQ(Utf8(Record->Lineage.MeshAssetId), "mesh-1");
		// The fingerprint must describe the mesh as it is after the look is applied; one taken
		// before would not match the mesh's current materials.
		EXPECT_EQ(Utf8(Record->Lineage.Fingerprint), Utf8(FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint())) << "taken with the look shown";
		ASSERT_EQ(Record->OriginalMaterials.Num(), 1);
		EXPECT_EQ(Record->OriginalMaterials[0].Get(), Before);
	}
	{
		UStaticMesh* Mesh = NewMesh(TEXT("/Game/Props/Cup"), UnwrappedBox());
		AStaticMeshActor* A = Place(Mesh, TEXT("Cup A"));
		AStaticMeshActor* B = Place(Mesh, TEXT("Cup B"));
		AStaticMeshActor* C = Place(Mesh, TEXT("Cup C"));
		UMaterialInterface* Before = Mesh->GetMaterial(0);
		// True puts the look on the actor instead of the asset. B is listed as a copy and gets it
		// as well; C uses the same mesh but is not listed, so it must keep the old material.
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied = TeskuTexture::ApplyLookToTarget(FTeskuMeshTarget::FromActor(A), true,
			{B}, Albedo(), TEXT("pbr-2"), Graph, TEXT("node-2"), FString(), TEXT("Blue"));
		ASSERT_TRUE(Applied.HasValue()) << Utf8(Applied.GetError().Message);
		EXPECT_EQ(Mesh->GetMaterial(0), Before) << "the asset is unchanged";
		EXPECT_NE(A->GetStaticMeshComponent()->GetMaterial(0), Before);
		EXPECT_EQ(B->GetStaticMeshComponent()->GetMaterial(0), A->GetStaticMeshComponent()->GetMaterial(0));
		EXPECT_EQ(C->GetStaticMeshComponent()->GetMaterial(0), Before);
		for (AStaticMeshActor* Actor : {A, B})
		{
			// For an actor look the record lives on the component, one for each actor, not on the
			// shared mesh.
			const UTeskuAssetUserData* Record = Actor->GetStaticMeshComponent()->GetAssetUserData<UTeskuAssetUserData>();
			ASSERT_NE(Record, nullptr) << Utf8(Actor->GetActorLabel());
			EXPECT_EQ(Record->Looks.Num(), 1);
			EXPECT_EQ(Utf8(Record->Lineage.PbrAssetId), "pbr-2");
			EXPECT_EQ(Utf8(Record->Lineage.Fingerprint), Utf8(FTeskuMeshTarget::FromActor(Actor).MaterialFingerprint()));
		}
		const UTeskuAssetUserData* MeshRecord = Mesh->GetAssetUserData<UTeskuAssetUserData>();
		// Either no record at all or one without looks is accepted: the rule is that the asset
		// gains no look.
		EXPECT_TRUE(MeshRecord == nullptr || MeshRecord->Looks.IsEmpty());
	}
	// A default target has no mesh, so the call must return an error instead of applying anything.
	EXPECT_EQ(Utf8(TeskuTexture::ApplyLookToTarget(FTeskuMeshTarget(), false, {}, Albedo(), TEXT("p"), Graph, TEXT("n"), FString(), TEXT("L")).GetError().Message),
		"The mesh no longer exists.");
}
