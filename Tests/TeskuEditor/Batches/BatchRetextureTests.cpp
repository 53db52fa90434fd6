// Retexture items in a level: what Validate takes from the open level (the target, its copies,
// where the look goes, who holds it), the local steps held when the object is gone, elsewhere or
// changed (revisions kept by an earlier build still naming an unchanged object), and items run from
// prepare to apply against the fake studio.
#include "Batches/BatchTest.h"

#include "Batch/TeskuBatchPayload.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/AttachmentRules.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Looks/LooksTestSupport.h"
#include "Misc/Paths.h"
#include "ObjectTools.h"
#include "ScopedTransaction.h"
#include "Support/TeskuEarlierFingerprint.h"
#include "TeskuAssetUserData.h"
#include "TeskuJson.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	/** The looks fixture's level helpers, called by their class name. */
	struct FBatchLevel : FLooksTest
	{
		using FLooksTest::AddRecord;
		using FLooksTest::LastUndoTitle;
		using FLooksTest::NewMaterial;
		using FLooksTest::NewMesh;
		using FLooksTest::Place;
	};

	/** A box without a UV map: prepare unwraps it, as auto_uv allows by default. */
	FLooksShape BatchBox(const FVector3f& Size)
	{
		FLooksShape Shape = FLooksShape::Box(Size);
		// Only the UVs are removed, so the box keeps its shape. Unwrapping it in prepare changes
		// the mesh's fingerprint, which is why tests that record lineage take the fingerprint
		// again after a prepare.
		Shape.UVs.Empty();
		return Shape;
	}

	// Two ways into the same code are used here. Check and Local call the operations directly,
	// with specs and outputs passed by hand, to look at one step. Submit and WaitState go through
	// the batch engine and the fake studio, to follow an item over its stages.
	class FBatchRetextureTest : public FBatchTest
	{
	protected:
		void SetUp() override
		{
			FBatchTest::SetUp();
			Mesh = FBatchLevel::NewMesh(TEXT("/Game/Props/SM_Mug"), BatchBox(FVector3f(40, 40, 60)));
			Mug = FBatchLevel::Place(Mesh, TEXT("Mug"));
			// Shares its mesh with Mug. That makes Mug's look go on the actor rather than on the
			// mesh, and gives the family tests a real copy to name.
			MugCopy = FBatchLevel::Place(Mesh, TEXT("MugCopy"));
			// Jug has a mesh of its own, so a look for it goes on the asset.
			Jug = FBatchLevel::Place(FBatchLevel::NewMesh(TEXT("/Game/Props/SM_Jug"), BatchBox(FVector3f(30, 30, 80))), TEXT("Jug"));
		}

		/** Validate of one retexture item with these spec fields, as the engine hands it over. */
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Check(FTeskuEditorBatchOperations& Operations, const std::string& Fields,
			const char* ItemId = "b1-0001")
		{
			const TSharedPtr<FJsonObject> Batch = Json(R"({"id": "b1", "order": ["b1-0001", "b1-0002"]})");
			// Fields is spliced in after the pipeline field and before two closing braces, so it
			// must be a list of JSON fields with no comma at either end.
			const TSharedPtr<FJsonObject> Item = Json(std::string("{\"id\": \"") + ItemId +
				R"(", "key": "mug", "pipeline": "retexture", "stage": "prepare", "stop_at": "apply", "spec": {"pipeline": "retexture", )" + Fields + "}}");
			// An accepted check leaves its objects claimed for ItemId. Tests that check again with
			// the same operations therefore release them in between.
			return Operations.Validate(Batch, Item);
		}

		/** A local step run directly on a checked spec, with the outputs of earlier stages. */
		static TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Local(FTeskuEditorBatchOperations& Operations, const TCHAR* Stage,
			const TSharedPtr<FJsonObject>& Spec, const TSharedPtr<FJsonObject>& Outputs = nullptr, const TSharedPtr<FTeskuBatchPayload>& Payload = nullptr)
		{
			FTeskuBatchStageContext Context;
			Context.BatchId = TEXT("b1");
			Context.ItemId = TEXT("b1-0001");
			Context.Pipeline = TEXT("retexture");
			Context.Stage = Stage;
			Context.Spec = Spec;
			// A step with no earlier outputs gets an empty object, so a look-up of an earlier
			// stage finds nothing instead of meeting a null pointer.
			Context.Outputs = Outputs.IsValid() ? Outputs : MakeShared<FJsonObject>();
			return Operations.RunLocal(Context, Payload);
		}

		/** The edit run finishes with its mesh, a picture and a quality note; the PBR run with one map on the file origin. */
		void ScriptRetexture()
		{
			FFakeStudio::FRunScript Edit;
			Edit.OutputAssetId = "edit-mesh";
			Edit.NodePropertiesJson = "{\"thumbnail_url\": \"" + Files.Url("edit.png") + "\", \"quality_status\": \"warning\", \"quality_message\": \"Seams on the handle.\"}";
			// Runs are handed out in the order they are scripted, so the edit must be queued
			// before the PBR run.
			Fake.ScriptNextRun(Edit);
			FFakeStudio::FRunScript Pbr;
			Pbr.OutputAssetId = "pbr-1";
			Fake.ScriptNextRun(Pbr);
			// The map's address is on the file origin, apart from the service that runs the
			// stages. The full run uses this to check what is sent along with a download.
			Fake.SetAsset("pbr-1", "{\"textures\":{\"albedo\":{\"download_url\":\"" + Files.Put("albedo.png", PngBytes()) + "\"}}}");
		}

		std::string PngBytes() const
		{
			TArray<uint8> Bytes;
			FFileHelper::LoadFileToArray(Bytes, *FString(UTF8_TO_TCHAR(WriteCrop("albedo-src.png", 4, 4).c_str())));
			// The length is given explicitly because a PNG contains zero bytes, at which a string
			// built from the pointer alone would end.
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
		}

		FString Submit(const std::string& Items) { return Ok(TEXT("batch_submit"), "{\"items\": [" + Items + "]}")->GetStringField(TEXT("batch_id")); }

		// An item without a state reads as an empty string, which equals none of the states the
		// tests wait for.
		std::string StateOf(const FString& BatchId, const char* Key) { return Utf8(FTeskuParams::Str(ItemOf(BatchId, Key), TEXT("state"), FString())); }

		bool WaitState(const FString& BatchId, const char* Key, const char* State)
		{
			// Returns false when the state has not come within the limit, so callers assert on the
			// result and print the item to show where it stopped.
			return UE::Testing::PumpUntil([&]() { return StateOf(BatchId, Key) == State; }, 60.0);
		}

		static TSharedPtr<FJsonObject> StageOf(const TSharedPtr<FJsonObject>& Item, const TCHAR* Stage)
		{
			return FTeskuParams::Obj(FTeskuParams::Obj(Item, TEXT("stages")), Stage);
		}

		/** The positions of the nodes of a type the fake saw created, in order. */
		std::vector<std::string> NodesOf(const char* Type) const
		{
			std::vector<std::string> Out;
			for (const FFakeRequest& Request : Seen("POST", "/mcp/projects/:p/graphs/:g/nodes"))
			{
				const TSharedPtr<FJsonObject> Body = Json(Request.Body);
				// Creation requests are the evidence for where a node was placed. The position is
				// returned as JSON text so that a whole list can be compared at once, count and
				// order included.
				if (Body->GetStringField(TEXT("type")) == Type) { Out.push_back(JsonText(Body->GetObjectField(TEXT("position")))); }
			}
			return Out;
		}

		UStaticMesh* Mesh = nullptr;
		AStaticMeshActor* Mug = nullptr;
		AStaticMeshActor* MugCopy = nullptr;
		AStaticMeshActor* Jug = nullptr;
	};
}

TEST_F(FBatchRetextureTest, ValidateTakesTheTargetItsCopiesAndWhereTheLookGoesFromTheLevel)
{
	FTeskuEditorBatchOperations Operations(FilesFolder());
	// The prompt has spaces around it and the family lists the target beside its copy. The spec
	// must come back with both cleaned.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Checked =
		Check(Operations, R"("object_name": "Mug", "prompt": "  copper  ", "enhance": "", "scope": "family", "family": ["MugCopy", "Mug"])");
	ASSERT_TRUE(Checked.HasValue()) << Utf8(Checked.GetError().Message);
	const TSharedPtr<FJsonObject> Spec = Checked.GetValue();
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("key_object"))), "Mug");
	// Names are turned into full object paths here, so that later steps can look for this very
	// object again.
	EXPECT_EQ(Spec->GetStringField(TEXT("actor_path")), Mug->GetPathName());
	EXPECT_EQ(Spec->GetStringField(TEXT("asset_path")), Mesh->GetPathName());
	EXPECT_EQ(Spec->GetArrayField(TEXT("family_paths")).Num(), 1) << "the target itself is not its own copy";
	EXPECT_EQ(Spec->GetArrayField(TEXT("family_paths"))[0]->AsString(), MugCopy->GetPathName());
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("apply_to"))), "actor") << "two actors show the mesh";
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("text"))), "copper");
	// No look_name was given, so it is made from the key: mug gives Batch_mug.
	EXPECT_EQ(Utf8(Spec->GetStringField(TEXT("look_name"))), "Batch_mug");
	EXPECT_EQ(Spec->GetStringField(TEXT("level")), FTeskuEditorBatchOperations::CurrentLevelName());
	// Guards the comparison above, which two empty names would also pass.
	EXPECT_FALSE(FTeskuEditorBatchOperations::CurrentLevelName().IsEmpty());
	// The state of the surface at submission. Prepare compares the object with it and holds the
	// item when they differ.
	EXPECT_EQ(Spec->GetStringField(TEXT("upload_revision")), FTeskuMeshTarget::FromActor(Mug).MaterialFingerprint());
	// The next check uses the same item id for another object. Releasing here also leaves Mug
	// free, as the refusals below expect.
	Operations.ReleaseClaims(TEXT("b1-0001"));

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Alone = Check(Operations, R"("object_name": "Jug", "prompt": "clay")");
	ASSERT_TRUE(Alone.HasValue());
	EXPECT_EQ(Utf8(Alone.GetValue()->GetStringField(TEXT("apply_to"))), "asset") << "one actor: the look goes on the mesh";
	Operations.ReleaseClaims(TEXT("b1-0001"));

	// A lamp hung under a table is one asset of parts.
	AStaticMeshActor* Table = FBatchLevel::Place(FBatchLevel::NewMesh(TEXT("/Game/Props/SM_Table"), BatchBox(FVector3f(90, 60, 70))), TEXT("Table"));
	AStaticMeshActor* Lamp = FBatchLevel::Place(Mesh, TEXT("Lamp"));
	// Attachment makes the pair an asset of parts. Both ends are tried below: the parent, and the
	// child that hangs from it.
	Lamp->AttachToActor(Table, FAttachmentTransformRules::KeepWorldTransform);
	const struct
	{
		// In the last row an empty mode is refused and not taken as left out. In the row that
		// targets a mesh by its path, apply_to=actor has no actor to work on.
		const char* Fields;
		const char* Code;
		const char* Message;
	} Refusals[] = {
		{R"("object_name": "Mug", "prompt": "copper", "scope": "family", "family": ["Jug"])", "invalid_batch",
			"Item 'mug': 'Jug' does not share Mug's mesh, so it is not one of its copies."},
		{R"("object_name": "/Game/Props/SM_Jug", "prompt": "copper", "apply_to": "actor")", "invalid_batch",
			"Item 'mug': apply_to=actor needs an actor target (actor or object_name naming one)."},
		{R"("object_name": "Lamp", "prompt": "copper")", "unsupported",
			"Item 'mug': an asset of parts is retextured with retexture (or prepare_assembly first), not in a batch."},
		{R"("object_name": "Table", "prompt": "copper")", "unsupported",
			"Item 'mug': an asset of parts is retextured with retexture (or prepare_assembly first), not in a batch."},
		{R"("object_name": "Mug", "prompt": "copper", "mode": "")", "invalid_batch", "Item 'mug': mode must be 'edit' or 'blank'."},
	};
	for (const auto& Case : Refusals)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Refused = Check(Operations, Case.Fields);
		ASSERT_TRUE(Refused.HasError()) << Case.Fields;
		EXPECT_EQ(Utf8(Refused.GetError().Code), Case.Code) << Case.Fields;
		EXPECT_EQ(Utf8(Refused.GetError().Message), Case.Message) << Case.Fields;
		// Mug is looked up after every row, including those that aim at another object, so a claim
		// left by one refusal would show up here.
		EXPECT_EQ(Utf8(Operations.ClaimHolder(TEXT("Mug"))), "") << "a refused item holds nothing: " << Case.Fields;
	}
}

TEST_F(FBatchRetextureTest, ALocalStepFindsItsObjectAgainOrIsHeldSayingWhy)
{
	FTeskuEditorBatchOperations Operations(FilesFolder());
	// Lives only as an asset with no actor in the level, so this case is found by its asset path.
	UStaticMesh* Crate = FBatchLevel::NewMesh(TEXT("/Game/Props/SM_Crate"), BatchBox(FVector3f(50, 50, 50)));
	const FString Glb = FilesFolder() + TEXT("/b1/b1-0001.glb");
	// Read before the cases run, because the last one opens another map and the message must name
	// the level the item was submitted in.
	const FString Level = FTeskuEditorBatchOperations::CurrentLevelName();
	const FString Hint = TEXT("Undo the change and retry to check again; or reprepare to accept the object as it is now (prepares, uploads and runs the edit "
							  "and PBR again: new runs, charged); or stop it with batch_control cancel.");
	// The order of the rows matters. Mug is repainted first and destroyed next, and the new map
	// comes last because it takes the placed actors away with the old level.
	const struct
	{
		const char* Object;
		TFunction<void()> Change;
		FString Held;
	} Cases[] = {
		{"Mug", [this]() { Mug->GetStaticMeshComponent()->SetMaterial(0, FBatchLevel::NewMaterial(TEXT("/Game/Props/MI_Red"))); },
			TEXT("Mug changed since the batch was submitted (its geometry, UVs, materials or textures); nothing was prepared or uploaded. ") + Hint},
		{"Mug", [this]() { GEditor->GetEditorWorldContext().World()->DestroyActor(Mug); }, TEXT("Mug is no longer in the level.")},
		{"/Game/Props/SM_Crate", [Crate]() { ObjectTools::ForceDeleteObjects({Crate}, false); }, TEXT("SM_Crate no longer exists.")},
		{"Jug", []() { UEditorLoadingAndSavingUtils::NewBlankMap(false); }, FString::Printf(TEXT("Open %s to go on."), *Level)},
	};
	for (const auto& Case : Cases)
	{
		// Each spec is checked just before its change, so it records the object as it stands then.
		// The second row thus accepts the mug already painted red and is held for its removal, not
		// for its colour.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Checked = Check(Operations, std::string("\"object_name\": \"") + Case.Object + "\", \"prompt\": \"copper\"");
		ASSERT_TRUE(Checked.HasValue()) << Case.Object << ": " << Utf8(Checked.GetError().Message);
		Operations.ReleaseClaims(TEXT("b1-0001"));
		Case.Change();
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Prepared = Local(Operations, TEXT("prepare"), Checked.GetValue());
		ASSERT_TRUE(Prepared.HasError()) << Case.Object;
		// Held differs from Permanent: the item is not failed, and it can go on once the level is
		// put right.
		EXPECT_EQ(Prepared.GetError().Kind, ETeskuBatchFailureKind::Held) << Case.Object;
		EXPECT_EQ(Utf8(Prepared.GetError().Code), "held");
		EXPECT_EQ(Utf8(Prepared.GetError().Message), Utf8(Case.Held));
		// The object is compared before the export, so a held item leaves no file that a later
		// stage could upload.
		EXPECT_FALSE(IFileManager::Get().FileExists(*Glb)) << "nothing is exported for a held item";
	}
}

TEST_F(FBatchRetextureTest, PrepareExportsTheMeshAndApplyHoldsWhenItChangedSince)
{
	FTeskuEditorBatchOperations Operations(FilesFolder());
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Checked = Check(Operations, R"("object_name": "Jug", "prompt": "copper", "source": "upload")");
	ASSERT_TRUE(Checked.HasValue());
	// Lineage that could branch: an upload source never does.
	FBatchLevel::AddRecord(Jug->GetStaticMeshComponent()->GetStaticMesh())->Lineage.ProjectId = TEXT("proj-x");
	// The stage is written "Prepare" here and "APPLY" below; both are accepted, so stage names are
	// matched without regard to case.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Prepared = Local(Operations, TEXT("Prepare"), Checked.GetValue());
	ASSERT_TRUE(Prepared.HasValue()) << Utf8(Prepared.GetError().Message);
	const FString Glb = FilesFolder() + TEXT("/b1/b1-0001.glb");
	EXPECT_EQ(Prepared.GetValue()->GetStringField(TEXT("glb_path")), Glb);
	EXPECT_GT(IFileManager::Get().FileSize(*Glb), 0);
	EXPECT_FALSE(Prepared.GetValue()->HasField(TEXT("branch")));
	EXPECT_TRUE(Prepared.GetValue()->HasField(TEXT("derived_from"))) << "a lineage without a fingerprint was changed here";

	const TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	// Earlier results are filed under their stage name, which is where apply looks for the
	// revision prepare left.
	Outputs->SetObjectField(TEXT("prepare"), Prepared.GetValue());
	// No payload is passed. The mesh is unchanged since prepare, so the step gets past the
	// revision check and fails for want of maps.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> NoMaps = Local(Operations, TEXT("APPLY"), Checked.GetValue(), Outputs);
	ASSERT_TRUE(NoMaps.HasError());
	EXPECT_EQ(NoMaps.GetError().Kind, ETeskuBatchFailureKind::Permanent);
	EXPECT_EQ(Utf8(NoMaps.GetError().Message), "the PBR result has no maps.");

	UMaterialInterface* Red = FBatchLevel::NewMaterial(TEXT("/Game/Props/MI_Red"));
	// The material is set on the mesh and not on the component, because Jug's look goes on the
	// asset.
	Jug->GetStaticMeshComponent()->GetStaticMesh()->SetMaterial(0, Red);
	const TSharedPtr<FTeskuBatchPayload> Payload = MakeShared<FTeskuBatchPayload>();
	// Three bytes are no picture, but they make the payload non-empty, so missing maps cannot be
	// the reason for the stop. The held answer shows that the revision is checked before the maps
	// are used.
	Payload->Files.Add(TEXT("default/albedo"), TArray<uint8>({1, 2, 3}));
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Held = Local(Operations, TEXT("apply"), Checked.GetValue(), Outputs, Payload);
	ASSERT_TRUE(Held.HasError());
	EXPECT_EQ(Held.GetError().Kind, ETeskuBatchFailureKind::Held);
	EXPECT_TRUE(Held.GetError().Message.StartsWith(TEXT("Jug changed after it was prepared (its geometry, UVs, materials or textures); the new look was not applied")));
	EXPECT_EQ(Jug->GetStaticMeshComponent()->GetStaticMesh()->GetMaterial(0), Red) << "the mesh keeps what it has";

	// An unknown stage fails for good, with the stage's name in the message and an empty code.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Unknown = Local(Operations, TEXT("bake"), Checked.GetValue());
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Unknown.GetError().Kind, ETeskuBatchFailureKind::Permanent);
	EXPECT_EQ(Utf8(Unknown.GetError().Message), "unknown local stage bake");
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "");
}

TEST_F(FBatchRetextureTest, RevisionsAndLineageKeptByAnEarlierBuildNameTheUnchangedObject)
{
	FTeskuEditorBatchOperations Operations(FilesFolder());
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Checked = Check(Operations, R"("object_name": "Jug", "prompt": "copper")");
	ASSERT_TRUE(Checked.HasValue()) << Utf8(Checked.GetError().Message);
	const TSharedPtr<FJsonObject> Spec = Checked.GetValue();
	const FString Earlier = TeskuTestFingerprint::EarlierForm(FTeskuMeshTarget::FromActor(Jug));
	// The two forms must differ, or the rest of the test would pass without the earlier form ever
	// being recognised.
	ASSERT_NE(Utf8(Earlier), Utf8(Spec->GetStringField(TEXT("upload_revision"))));
	// Puts the spec in the state of one saved by an earlier build: same object, fingerprint in the
	// older form.
	Spec->SetStringField(TEXT("upload_revision"), Earlier);
	UTeskuAssetUserData* Record = FBatchLevel::AddRecord(Jug->GetStaticMeshComponent()->GetStaticMesh());
	Record->Lineage.ProjectId = TEXT("proj-x");
	Record->Lineage.NodeId = TEXT("node-1");
	// The lineage gets the older form as well, so prepare must recognise it in two places: in the
	// spec, to avoid holding the item, and in the record, to offer a branch.
	Record->Lineage.Fingerprint = Earlier;

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Prepared = Local(Operations, TEXT("prepare"), Spec);
	ASSERT_TRUE(Prepared.HasValue()) << Utf8(Prepared.GetError().Message);
	EXPECT_TRUE(Prepared.GetValue()->HasField(TEXT("branch"))) << "the lineage still names the mesh";
	EXPECT_FALSE(Prepared.GetValue()->HasField(TEXT("derived_from")));
	// Prepare unwrapped the box: its new revision is written in the current form.
	const FTeskuMeshTarget Unwrapped = FTeskuMeshTarget::FromActor(Jug);
	EXPECT_EQ(Utf8(Prepared.GetValue()->GetStringField(TEXT("surface_revision"))), Utf8(Unwrapped.MaterialFingerprint()));

	// A deep copy, so that writing the older form into it leaves the result of prepare as it was.
	const TSharedPtr<FJsonObject> Kept = FTeskuJson::DeepCopy(Prepared.GetValue());
	Kept->SetStringField(TEXT("surface_revision"), TeskuTestFingerprint::EarlierForm(Unwrapped));
	const TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	Outputs->SetObjectField(TEXT("prepare"), Kept);
	// Run without a payload on purpose. Reaching the complaint about maps proves that the older
	// form passed the revision check, and nothing has to be applied for that.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> Applied = Local(Operations, TEXT("apply"), Spec, Outputs);
	ASSERT_TRUE(Applied.HasError());
	EXPECT_EQ(Applied.GetError().Kind, ETeskuBatchFailureKind::Permanent) << "past the revision check, not held";
	EXPECT_EQ(Utf8(Applied.GetError().Message), "the PBR result has no maps.");
}

TEST_F(FBatchRetextureTest, ARetextureItemRunsFromPrepareToApplyInOneUndoStep)
{
	// Scripted before the submission, because an empty review list lets the item run through to
	// apply without a stop.
	ScriptRetexture();
	int32 Changes = 0;
	const FDelegateHandle Listening = FTeskuTextureState::Get().OnChanged.AddLambda([&Changes]() { ++Changes; });
	const FString BatchId = Submit(R"({"key": "mug", "pipeline": "retexture", "object_name": "Mug", "prompt": "brushed copper", "enhance": "", "look_name": "Copper", "review": []})");
	ASSERT_TRUE(WaitState(BatchId, "mug", "succeeded")) << JsonText(ItemOf(BatchId, "mug"));
	FTeskuTextureState::Get().OnChanged.Remove(Listening);
	const TSharedPtr<FJsonObject> Item = ItemOf(BatchId, "mug");
	const FString ItemId = Item->GetStringField(TEXT("id"));

	EXPECT_TRUE(IFileManager::Get().FileExists(*(FilesFolder() + TEXT("/") + BatchId + TEXT("/") + ItemId + TEXT(".glb"))));
	EXPECT_NE(JsonText(StageOf(Item, TEXT("prepare"))).find("Mug had no UV map: it was unwrapped (XAtlas) and the UVs kept on the mesh."), std::string::npos)
		<< JsonText(StageOf(Item, TEXT("prepare")));
	// Each stage has its own column, 400 apart: source at 0, edit at 400, PBR at 800. The height
	// comes from the row: row 0 gives -800, and row 1 gives -1200 in the branching test.
	EXPECT_EQ(NodesOf("original-3d-asset"), std::vector<std::string>{R"({"x":0,"y":-800})"});
	EXPECT_EQ(NodesOf("3d-retexture"), std::vector<std::string>{R"({"x":400,"y":-800})"});
	EXPECT_EQ(NodesOf("generate-pbr-textures"), std::vector<std::string>{R"({"x":800,"y":-800})"});
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	// Two links join the three nodes in a chain. The count is asserted first because the lines
	// below index into the list.
	ASSERT_EQ(Links.size(), 2u);
	EXPECT_EQ(Utf8(Json(Links[0].Body)->GetStringField(TEXT("source_socket_id"))), "mesh");
	EXPECT_EQ(Utf8(Json(Links[0].Body)->GetStringField(TEXT("target_socket_id"))), "mesh");
	ASSERT_EQ(Seen("POST", "/mcp/executions/3d-retexture").size(), 1u);
	const TSharedPtr<FJsonObject> EditRun = Json(Seen("POST", "/mcp/executions/3d-retexture")[0].Body);
	const TSharedPtr<FJsonObject> EditIds = FTeskuParams::Obj(StageOf(Item, TEXT("edit")), TEXT("ids"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(EditIds, TEXT("source_mode"), FString())), "upload");
	// The run request must carry the asset id recorded for the upload, which ties the edit to the
	// mesh that prepare exported.
	EXPECT_NE(JsonText(EditRun).find(Utf8(FTeskuParams::Str(EditIds, TEXT("mesh_asset_id"), FString()))), std::string::npos) << JsonText(EditRun);

	const TSharedPtr<FJsonObject> Edited = FTeskuParams::Obj(StageOf(Item, TEXT("edit")), TEXT("outputs"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Edited, TEXT("edit_mesh_asset_id"), FString())), "edit-mesh");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Edited, TEXT("review_url"), FString())), Files.Url("edit.png"));
	EXPECT_NE(Utf8(FTeskuParams::Str(Edited, TEXT("quality"), FString())).find("Seams on the handle."), std::string::npos) << JsonText(Edited);
	EXPECT_NE(JsonText(StageOf(Item, TEXT("edit"))).find("Seams on the handle."), std::string::npos) << "the note is a warning of the stage";

	const TSharedPtr<FJsonObject> Applied = FTeskuParams::Obj(StageOf(Item, TEXT("apply")), TEXT("outputs"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Applied, TEXT("object"), FString())), "Mug");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Applied, TEXT("pbr_asset_id"), FString())), "pbr-1");
	EXPECT_GT(Applied->GetArrayField(TEXT("materials")).Num(), 0) << JsonText(Applied);
	EXPECT_EQ(Utf8(FBatchLevel::LastUndoTitle()), "Tesku: Retexture Mug (batch)");
	EXPECT_GE(Changes, 1) << "an open Retexture panel hears of the new look";
	// Read from the component and not from the mesh. MugCopy shows the same mesh, so a record
	// there would count for both actors.
	const UTeskuAssetUserData* Record = Mug->GetStaticMeshComponent()->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr) << "two actors show the mesh: the look went on the actor";
	EXPECT_EQ(Utf8(Record->Lineage.NodeType), "3d-retexture");
	EXPECT_EQ(Record->Lineage.NodeId, FTeskuParams::Str(Edited, TEXT("edit_node_id"), FString()));
	// The pictures come from another origin than the service, so the sign-in must not travel with
	// them. Header names are lowered first because their case carries no meaning in HTTP.
	for (const FFakeRequest& Download : Files.Requests())
	{
		for (const auto& Header : Download.Headers) { EXPECT_NE(FString(Header.first.c_str()).ToLower(), TEXT("authorization")) << Download.Path; }
	}

	// Ended, the item lets go of its object (the new batch is not run on: nothing pumps it).
	EXPECT_FALSE(Submit(R"({"key": "again", "pipeline": "retexture", "object_name": "Mug", "prompt": "brushed copper"})").IsEmpty());
}

TEST_F(FBatchRetextureTest, AnUnfinishedItemKeepsItsObjectsAcrossBatchesAndARestart)
{
	FFakeStudio::FRunScript Edit;
	Edit.OutputAssetId = "edit-mesh";
	// One run is enough: the item stops for review after its edit and is rejected there, so PBR is
	// never asked for.
	Fake.ScriptNextRun(Edit);
	// With scope family the copy is claimed along with the target, which is why both names are
	// refused to the other batch.
	const FString First = Submit(R"({"key": "mug", "pipeline": "retexture", "object_name": "Mug", "prompt": "copper", "scope": "family", "family": ["MugCopy"], "review": ["edit"]})");
	ASSERT_TRUE(WaitState(First, "mug", "awaiting_review")) << JsonText(ItemOf(First, "mug"));

	const struct
	{
		const char* Object;
		const char* Message;
	} Taken[] = {
		{"Mug", "Item 'other': Mug already belong to another unfinished job."},
		{"MugCopy", "Item 'other': MugCopy already belong to another unfinished job."},
	};
	// Used twice, before and after the restart, so the same refusals must come from the live
	// claims and from those rebuilt out of the saved batch.
	auto Refusals = [&]()
	{
		for (const auto& Case : Taken)
		{
			const FTeskuEnvelope Refused = Run(TEXT("batch_submit"),
				std::string(R"({"items": [{"key": "other", "pipeline": "retexture", "prompt": "brass", "object_name": ")") + Case.Object + "\"}]}");
			EXPECT_EQ(Code(Refused), "target_taken") << Case.Object;
			EXPECT_EQ(Message(Refused), Case.Message);
		}
	};
	Refusals();
	FTeskuBatches::Get().StopAndWait();
	// Starts the engine again from what is saved. The unfinished item claims its objects once more
	// as it is recovered, although it has no step to run.
	ASSERT_TRUE(FTeskuBatches::Get().Engine(true).HasValue());
	Refusals();

	// A rejection ends the item, and its claims end with it. MugCopy is tried next because it was
	// held only as a family member.
	Ok(TEXT("batch_review"), "{\"batch_id\": \"" + Utf8(First) + R"(", "decisions": [{"key": "mug", "decision": "reject"}]})");
	ASSERT_TRUE(WaitState(First, "mug", "rejected"));
	EXPECT_FALSE(Submit(R"({"key": "other", "pipeline": "retexture", "prompt": "brass", "object_name": "MugCopy"})").IsEmpty());
}

TEST_F(FBatchRetextureTest, AnUnchangedMeshBranchesFromItsStudioNodeOrSaysWhyNot)
{
	// The mesh came from the batch's own project: the edit starts from that node, nothing uploaded.
	const std::string Source = Fake.AddNode(ProjectId, "root", "generate-3d", R"({"texture_asset_id": "mesh-own"})");
	// The record sits on the mesh asset, and the item names that asset by its path, so no actor is
	// involved in finding the lineage.
	UTeskuAssetUserData* Record = FBatchLevel::AddRecord(Mesh);
	Record->Lineage.ProjectId = FString(ProjectId.c_str());
	Record->Lineage.GraphId = TEXT("root");
	Record->Lineage.NodeId = FString(Source.c_str());
	Record->Lineage.NodeType = TEXT("generate-3d");
	// Must match the mesh as it is now. With another fingerprint the mesh would count as changed
	// since it left the studio, and the edit would not start from the recorded node.
	Record->Lineage.Fingerprint = FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
	FFakeStudio::FRunScript Edit;
	Edit.OutputAssetId = "edit-mesh";
	Fake.ScriptNextRun(Edit);
	const FString Own = Submit(R"({"key": "jug", "pipeline": "retexture", "object_name": "/Game/Props/SM_Mug", "prompt": "copper", "review": ["edit"]})");
	ASSERT_TRUE(WaitState(Own, "jug", "awaiting_review")) << JsonText(ItemOf(Own, "jug"));
	const TSharedPtr<FJsonObject> Ids = FTeskuParams::Obj(StageOf(ItemOf(Own, "jug"), TEXT("edit")), TEXT("ids"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ids, TEXT("source_mode"), FString())), "branch");
	// The edit is tied straight to the node the mesh came from. Hence no upload is made and no
	// original-3d-asset node is created.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ids, TEXT("source_node_id"), FString())), Source);
	EXPECT_EQ(Seen("POST", "/mcp/v2/uploads").size(), 0u);
	EXPECT_TRUE(NodesOf("original-3d-asset").empty());
	const TSharedPtr<FJsonObject> OwnEdit = StageOf(ItemOf(Own, "jug"), TEXT("edit"));
	// TryGetField is used so that a field that is missing can be told from one that is present and
	// null. The script sets no quality note, and null is expected.
	const TSharedPtr<FJsonValue> Quality = FTeskuParams::Obj(OwnEdit, TEXT("outputs"))->TryGetField(TEXT("quality"));
	ASSERT_TRUE(Quality.IsValid());
	EXPECT_EQ(Quality->Type, EJson::Null) << "no quality note: null, and no warning";
	EXPECT_EQ(JsonText(OwnEdit).find("Retexture quality"), std::string::npos) << JsonText(OwnEdit);
	// The item would otherwise keep its claim on the mesh, and the next submission for the same
	// mesh would be refused.
	Ok(TEXT("batch_control"), "{\"batch_id\": \"" + Utf8(Own) + "\", \"action\": \"cancel\"}");
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return StateOf(Own, "jug") != "awaiting_review"; }, 60.0));

	// From another project: its finished mesh is put on a node in this graph, in the item's row.
	const std::string Elsewhere = Fake.AddProject("Old");
	const std::string Far = Fake.AddNode(Elsewhere, "root", "generate-3d", R"({"texture_asset_id": "mesh-far"})");
	Record->Lineage.ProjectId = FString(Elsewhere.c_str());
	// Only the project and node change. The graph stays root and the type generate-3d, which fit
	// the node just added to the other project.
	Record->Lineage.NodeId = FString(Far.c_str());
	// The first prepare unwrapped the mesh: the record is of the mesh as it is now.
	Record->Lineage.Fingerprint = FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
	// Empties the request log, so the positions and the upload count below belong to this
	// submission alone.
	Service.ClearRequests();
	Fake.ScriptNextRun(Edit);
	const FString Rebound = Submit(R"({"key": "jug", "pipeline": "retexture", "row": 1, "object_name": "/Game/Props/SM_Mug", "prompt": "copper", "review": ["edit"]})");
	ASSERT_TRUE(WaitState(Rebound, "jug", "awaiting_review")) << JsonText(ItemOf(Rebound, "jug"));
	const TSharedPtr<FJsonObject> ReboundIds = FTeskuParams::Obj(StageOf(ItemOf(Rebound, "jug"), TEXT("edit")), TEXT("ids"));
	// A node in another project cannot be linked into this graph. The finished mesh's asset id
	// goes on a new source node here instead, and the ids keep the node it came from.
	EXPECT_EQ(Utf8(FTeskuParams::Str(ReboundIds, TEXT("source_mode"), FString())), "branch_rebound");
	EXPECT_EQ(Utf8(FTeskuParams::Str(ReboundIds, TEXT("source_from_node_id"), FString())), Far);
	EXPECT_EQ(Utf8(FTeskuParams::Str(ReboundIds, TEXT("mesh_asset_id"), FString())), "mesh-far");
	// Row 1 places the node one step of 400 beyond row 0, at -1200.
	EXPECT_EQ(NodesOf("original-3d-asset"), std::vector<std::string>{R"({"x":0,"y":-1200})"});
	EXPECT_EQ(Seen("POST", "/mcp/v2/uploads").size(), 0u);
	Ok(TEXT("batch_control"), "{\"batch_id\": \"" + Utf8(Rebound) + "\", \"action\": \"cancel\"}");
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return StateOf(Rebound, "jug") != "awaiting_review"; }, 60.0));

	// A project deleted in the service: the exported mesh is uploaded and the reason kept.
	Record->Lineage.ProjectId = TEXT("proj-gone");
	Service.ClearRequests();
	Fake.ScriptNextRun(Edit);
	const FString Gone = Submit(R"({"key": "jug", "pipeline": "retexture", "object_name": "/Game/Props/SM_Mug", "prompt": "copper", "review": ["edit"]})");
	ASSERT_TRUE(WaitState(Gone, "jug", "awaiting_review")) << JsonText(ItemOf(Gone, "jug"));
	const TSharedPtr<FJsonObject> GoneStage = StageOf(ItemOf(Gone, "jug"), TEXT("edit"));
	const TSharedPtr<FJsonObject> GoneIds = FTeskuParams::Obj(GoneStage, TEXT("ids"));
	const std::string Reason = Utf8(FTeskuParams::Str(GoneIds, TEXT("branch_declined"), FString()));
	// Searching backwards from position 0 tests for a prefix. The text in the parentheses is the
	// service's own reason and is left open.
	EXPECT_EQ(Reason.rfind("its Studio project or graph is gone (", 0), 0u) << Reason;
	EXPECT_EQ(Utf8(FTeskuParams::Str(GoneIds, TEXT("source_mode"), FString())), "upload");
	const TArray<FString> Warnings = FTeskuParams::Strings(GoneStage, TEXT("warnings"));
	EXPECT_TRUE(Warnings.Contains(FString(UTF8_TO_TCHAR(("Not branching: " + Reason + ". Uploading the mesh exported when it was prepared instead.").c_str()))))
		<< JsonText(GoneStage);
	// Falling back to upload sends the file exported in prepare once. The log was cleared before
	// this submission, so the count is its own.
	EXPECT_EQ(Seen("POST", "/mcp/v2/uploads").size(), 1u);
}

TEST_F(FBatchRetextureTest, AnObjectChangedBeforeApplyIsHeldThenUndoneAndRetriedOrReprepared)
{
	// Queues one full round of an edit and a PBR run. The argument names the PBR asset and, with
	// edit- before it, the edited mesh, so a result can be traced to its round.
	auto ScriptRound = [this](const std::string& Pbr)
	{
		FFakeStudio::FRunScript Edit;
		Edit.OutputAssetId = "edit-" + Pbr;
		Fake.ScriptNextRun(Edit);
		FFakeStudio::FRunScript Maps;
		Maps.OutputAssetId = Pbr;
		Fake.ScriptNextRun(Maps);
		Fake.SetAsset(Pbr, "{\"textures\":{\"albedo\":{\"download_url\":\"" + Files.Put(Pbr + ".png", PngBytes()) + "\"}}}");
	};
	auto Control = [this](const FString& BatchId, const char* Action)
	{
		// The control command is given the item's generated id, which is looked up by key first.
		const FString ItemId = ItemOf(BatchId, "mug")->GetStringField(TEXT("id"));
		Ok(TEXT("batch_control"), "{\"batch_id\": \"" + Utf8(BatchId) + "\", \"action\": \"" + Action + "\", \"item_ids\": [\"" + Utf8(ItemId) + "\"]}");
	};
	auto Approve = [this](const FString& BatchId) { Ok(TEXT("batch_review"), "{\"batch_id\": \"" + Utf8(BatchId) + R"(", "decisions": [{"key": "mug", "decision": "approve"}]})"); };
	UMaterialInterface* Red = FBatchLevel::NewMaterial(TEXT("/Game/Props/MI_Red"));
	auto Repaint = [this, Red]()
	{
		// The transaction and the Modify call before the change are what put it in the undo
		// buffer. Without them the undo below would not bring the old material back.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Paint the mug")));
		Mug->GetStaticMeshComponent()->Modify();
		Mug->GetStaticMeshComponent()->SetMaterial(0, Red);
	};
	// Review after PBR stops the item when both runs are done and only apply is left, which gives
	// the test time to change the mug.
	const char* const Item = R"({"key": "mug", "pipeline": "retexture", "object_name": "Mug", "prompt": "copper", "review": ["pbr"]})";

	// Undo the change and retry: apply goes on, and nothing runs in the service again.
	ScriptRound("pbr-1");
	const FString Undone = Submit(Item);
	ASSERT_TRUE(WaitState(Undone, "mug", "awaiting_review")) << JsonText(ItemOf(Undone, "mug"));
	Repaint();
	// The repaint comes before the approval, since the approval lets apply start and compare the
	// mug with its prepared state.
	Approve(Undone);
	ASSERT_TRUE(WaitState(Undone, "mug", "held")) << JsonText(ItemOf(Undone, "mug"));
	EXPECT_NE(Utf8(FTeskuParams::Str(ItemOf(Undone, "mug"), TEXT("reason"), FString())).find("changed after it was prepared"), std::string::npos);
	EXPECT_EQ(Mug->GetStaticMeshComponent()->GetMaterial(0), Red) << "the held look is not applied";
	// Paint the mug is the newest transaction, as the held apply changed nothing, so one undo
	// restores the prepared state.
	ASSERT_TRUE(GEditor->UndoTransaction());
	Control(Undone, "retry");
	ASSERT_TRUE(WaitState(Undone, "mug", "succeeded")) << JsonText(ItemOf(Undone, "mug"));
	// Still one run of each kind: the retry took up at apply with the results already there.
	EXPECT_EQ(Seen("POST", "/mcp/executions/3d-retexture").size(), 1u);
	EXPECT_EQ(Seen("POST", "/mcp/executions/pbr").size(), 1u);

	// Reprepare accepts the object as it is now: the edit and PBR run again, as a second attempt.
	ScriptRound("pbr-2");
	// Two rounds are queued because this item runs twice: pbr-2 belongs to the first pass and
	// pbr-3 to the pass after reprepare.
	ScriptRound("pbr-3");
	const FString Accepted = Submit(Item);
	ASSERT_TRUE(WaitState(Accepted, "mug", "awaiting_review")) << JsonText(ItemOf(Accepted, "mug"));
	Repaint();
	Approve(Accepted);
	ASSERT_TRUE(WaitState(Accepted, "mug", "held"));
	Control(Accepted, "reprepare");
	// The new results are not covered by the earlier approval, so the item stops for review again
	// and needs a second one.
	ASSERT_TRUE(WaitState(Accepted, "mug", "awaiting_review")) << JsonText(ItemOf(Accepted, "mug"));
	Approve(Accepted);
	ASSERT_TRUE(WaitState(Accepted, "mug", "succeeded")) << JsonText(ItemOf(Accepted, "mug"));
	const TSharedPtr<FJsonObject> Done = ItemOf(Accepted, "mug");
	EXPECT_EQ(FTeskuParams::Num(StageOf(Done, TEXT("edit")), TEXT("attempt"), 0.0), 2.0) << JsonText(StageOf(Done, TEXT("edit")));
	// The look applied must come from the second pass. pbr-2 was made for the mug before it was
	// repainted.
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(StageOf(Done, TEXT("apply")), TEXT("outputs")), TEXT("pbr_asset_id"), FString())), "pbr-3");
	// One edit from the undone item and two from this one make three.
	EXPECT_EQ(Seen("POST", "/mcp/executions/3d-retexture").size(), 3u);
	EXPECT_EQ(Utf8(Mug->GetStaticMeshComponent()->GetAssetUserData<UTeskuAssetUserData>()->Lineage.NodeType), "3d-retexture");
}

TEST_F(FBatchRetextureTest, ASubmissionWhoseBatchCopyIsGoneFailsItsItemBeforeARun)
{
	FTeskuEditorBatchOperations Operations(FilesFolder());
	// Operations is used here without the engine, so the test signs it in itself before calling
	// Submit.
	Operations.SignIn();
	// A path with no file behind it. Each case puts it where a saved batch would name its own copy
	// of a crop, a reference or an export.
	const FString Missing = Project.Path() + TEXT("/Files/gone.png");
	const struct
	{
		const TCHAR* Pipeline;
		const TCHAR* Stage;
		std::string Spec;
		std::string Outputs;
		// Each kind of lost file has its own code. A lost export also tells the user to reprepare,
		// since the mesh can be exported again.
		const char* Code;
		FString Message;
	} Cases[] = {
		{TEXT("scene_asset"), TEXT("image"), "{\"prompt\": \"a lamp\", \"crop_file\": \"" + Utf8(Missing) + "\"}", "{}", "crop_missing",
			FString::Printf(TEXT("the batch's copy of crop is gone (%s)."), *Missing)},
		{TEXT("scene_asset"), TEXT("image"), "{\"prompt\": \"a lamp\", \"reference_files\": [{\"file\": \"" + Utf8(Missing) + "\", \"label\": \"ref1\"}]}", "{}",
			"reference_missing", FString::Printf(TEXT("the batch's copy of ref1 is gone (%s)."), *Missing)},
		{TEXT("retexture"), TEXT("edit"), R"({"key_object": "Mug", "text": "copper"})", "{\"prepare\": {\"glb_path\": \"" + Utf8(Missing) + "\"}}",
			"export_missing", TEXT("the mesh exported when the item was prepared is gone; reprepare it.")},
	};
	for (const auto& Case : Cases)
	{
		FTeskuBatchStageContext Context;
		Context.BatchId = TEXT("b1");
		Context.ItemId = TEXT("b1-0001");
		Context.Pipeline = Case.Pipeline;
		Context.Stage = Case.Stage;
		Context.Spec = Json(Case.Spec);
		Context.Context = Json("{\"project_id\": \"" + ProjectId + "\"}");
		// Empty ids say that nothing of this stage has been submitted so far, so Submit starts
		// from its first step.
		Context.Ids = MakeShared<FJsonObject>();
		Context.Outputs = Json(Case.Outputs);
		TValueOrError<void, FTeskuBatchFailure> Submitted = Operations.Submit(Context);
		ASSERT_TRUE(Submitted.HasError()) << Case.Code;
		// Permanent, because trying again would find the same file missing.
		EXPECT_EQ(Submitted.GetError().Kind, ETeskuBatchFailureKind::Permanent) << Case.Code;
		EXPECT_EQ(Utf8(Submitted.GetError().Code), Case.Code);
		EXPECT_EQ(Utf8(Submitted.GetError().Message), Utf8(Case.Message));
	}
	// The pattern covers every kind of run, so the missing file is noticed before paid work
	// begins.
	EXPECT_TRUE(Seen("POST", "/mcp/executions/:kind").empty()) << "no run is started";
}

TEST_F(FBatchRetextureTest, ABranchWhoseGraphCannotBeReadTwiceIsDeclinedAtTheThirdFailure)
{
	const std::string Elsewhere = Fake.AddProject("Old");
	const std::string Far = Fake.AddNode(Elsewhere, "root", "generate-3d", R"({"texture_asset_id": "mesh-far"})");
	UTeskuAssetUserData* Record = FBatchLevel::AddRecord(Mesh);
	Record->Lineage.ProjectId = FString(Elsewhere.c_str());
	Record->Lineage.GraphId = TEXT("root");
	Record->Lineage.NodeId = FString(Far.c_str());
	Record->Lineage.NodeType = TEXT("generate-3d");
	for (int32 Failure = 0; Failure < 3; ++Failure)
	{
		// Three refusals are queued for the one request that reads the source's graph. That is
		// just enough to use up the attempts, and a fourth read would no longer meet an error from
		// this queue.
		Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/" + Elsewhere + "/graphs/root"), FFakeResponse::Error(400, "BAD_GRAPH", "Cannot read it."));
	}
	FFakeStudio::FRunScript Edit;
	Edit.OutputAssetId = "edit-mesh";
	Fake.ScriptNextRun(Edit);
	// The fingerprint matches the mesh, so the item does try to branch, and the failed reads are
	// the only thing in its way.
	Record->Lineage.Fingerprint = FTeskuMeshTarget::FromMesh(Mesh).MaterialFingerprint();
	const FString BatchId = Submit(R"({"key": "jug", "pipeline": "retexture", "object_name": "/Game/Props/SM_Mug", "prompt": "copper", "review": ["edit"]})");
	ASSERT_TRUE(WaitState(BatchId, "jug", "awaiting_review")) << JsonText(ItemOf(BatchId, "jug"));
	const TSharedPtr<FJsonObject> Ids = FTeskuParams::Obj(StageOf(ItemOf(BatchId, "jug"), TEXT("edit")), TEXT("ids"));
	// The count is kept among the stage's ids, so it adds up from one attempt to the next. At
	// three the branch is given up.
	EXPECT_EQ(FTeskuParams::Num(Ids, TEXT("branch_lookup_failures"), 0.0), 3.0);
	const std::string Reason = Utf8(FTeskuParams::Str(Ids, TEXT("branch_declined"), FString()));
	EXPECT_EQ(Reason.rfind("the source could not be read 3 times (", 0), 0u) << Reason;
	// An unreadable source does not fail the item. The edit goes on from the exported mesh, and
	// the reason stays in branch_declined.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ids, TEXT("source_mode"), FString())), "upload");
}
