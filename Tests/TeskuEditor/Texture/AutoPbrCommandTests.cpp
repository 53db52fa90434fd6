// The Auto PBR commands over pbr_queue.json: adding by names, paths and selection, removing,
// clearing, resetting an interrupted run, and starting a run.
#include <filesystem>
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "TeskuTestHelpers.h"
#include "TextureCommandTest.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuAutoPbrRun.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Gives each test two views of the queue: the items array saved on disk and the queue array in
	// a command's reply. Comparing both shows whether a command that answered correctly also wrote
	// the file. Tests that need a status no command can set directly write to
	// FTeskuTextureState::Get() themselves, which is the same shared state the commands work on.
	class FAutoPbrCommandTest : public FTextureCommandTest
	{
	protected:
		/** The labels and statuses of the queue file as "label:STATUS" joined by ",". */
		static std::string QueueFile()
		{
			// The result is used without a validity check, so this relies on ReadSavedJson handing
			// back an object even when there is no file to read.
			const TSharedPtr<FJsonObject> File = TeskuTexture::ReadSavedJson(FTeskuTextureState::QueueFileName());
			const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
			// "<no file>" is kept apart from the empty string, which means an items array with
			// nothing in it. A refused clear on a fresh queue gives the first, a successful clear
			// the second.
			if (!File->TryGetArrayField(TEXT("items"), Items)) { return "<no file>"; }
			TArray<FString> Parts;
			for (const TSharedPtr<FJsonValue>& Item : *Items)
			{
				const TSharedPtr<FJsonObject> Object = Item->AsObject();
				Parts.Add(FTeskuParams::Str(Object, TEXT("label"), FString()) + TEXT(":") + FTeskuParams::Str(Object, TEXT("status"), FString()));
			}
			return Utf8(FString::Join(Parts, TEXT(",")));
		}

		// Joins the queue labels of a reply in queue order. An invalid reply, a reply without a
		// queue and an empty queue all give "", so only a non-empty expectation proves that the
		// command answered.
		static std::string Labels(const TSharedPtr<FJsonObject>& Reply)
		{
			TArray<FString> Parts;
			const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
			if (Reply.IsValid() && Reply->TryGetArrayField(TEXT("queue"), Items))
			{
				for (const TSharedPtr<FJsonValue>& Item : *Items) { Parts.Add(FTeskuParams::Str(Item->AsObject(), TEXT("label"), FString())); }
			}
			return Utf8(FString::Join(Parts, TEXT(",")));
		}
	};
}

TEST_F(FAutoPbrCommandTest, AddsByNamesPathsAndSelectionOnceEach)
{
	// The chair actor is kept for the selection step further down. The lamp is an asset that is
	// not placed, so a name cannot reach it, only a path or the Content Browser selection.
	AStaticMeshActor* Chair = PlaceBox(TEXT("/Game/Props/SM_Chair"), TEXT("Chair"));
	PlaceBox(TEXT("/Game/Props/SM_Table"), TEXT("Table"));
	UStaticMesh* Lamp = NewMesh(TEXT("/Game/Props/SM_Lamp"), FLooksShape::Box(FVector3f(10, 10, 10)));
	Save(Lamp);

	// Without names or paths the command turns to the selection, which is empty here. The wording
	// of the error tells this case from a request whose names brought nothing new.
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"))), "nothing_to_add: No new mesh objects in the current selection.");
	const TSharedPtr<FJsonObject> Named = Ok(TEXT("pbr_add"), R"({"names": ["Table"], "asset_paths": ["/Game/Props/SM_Lamp"]})");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Named, TEXT("message"), FString())), "Added 2 mesh(es) to the queue.");
	EXPECT_EQ(Labels(Named), "Table,SM_Lamp");
	EXPECT_EQ(QueueFile(), "Table:PENDING,SM_Lamp:PENDING");
	// Names are queued before asset paths, so index 1 is the lamp, although both came in one
	// request.
	const TSharedPtr<FJsonObject> Item = (*Named->Values.Find(TEXT("queue")))->AsArray()[1]->AsObject();
	EXPECT_EQ(JsonText(Item->TryGetField(TEXT("actor_path"))), "null") << "an asset item names no actor";

	// The table exists but is queued already, so this is nothing_to_add and not not_found.
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": ["Table"]})")), "nothing_to_add: None of those are new mesh objects.");
	// Misses from both lists are gathered into one message, names first. Chair exists and is not
	// queued yet, but three misses beside it are enough to keep it out as well.
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": ["Chair", "Ghost", "Spook"], "asset_paths": ["/Game/None"]})")),
		"not_found: There is no object named 'Ghost', 'Spook', '/Game/None' in this level.");
	EXPECT_EQ(QueueFile(), "Table:PENDING,SM_Lamp:PENDING") << "a miss adds nothing";

	// Actors and Content Browser assets are read as one selection. The lamp is skipped as a
	// duplicate without failing the command, because the chair is new; once both are queued, the
	// same selection is refused.
	SelectActors({Chair});
	SelectInContentBrowser({Lamp});
	const TSharedPtr<FJsonObject> Selected = Ok(TEXT("pbr_add"));
	EXPECT_EQ(JsonText(Selected->TryGetField(TEXT("added"))), R"(["Chair"])") << "the selected Lamp asset is queued already";
	EXPECT_EQ(QueueFile(), "Table:PENDING,SM_Lamp:PENDING,Chair:PENDING");
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"))), "nothing_to_add: No new mesh objects in the current selection.");
}

// Follows one queue from empty to three items and back, checking after the changes that the active
// row, the reply and the file agree.
TEST_F(FAutoPbrCommandTest, RemovesClearsAndKeepsTheFileInStep)
{
	PlaceBox(TEXT("/Game/Props/SM_A"), TEXT("A"));
	PlaceBox(TEXT("/Game/Props/SM_B"), TEXT("B"));
	PlaceBox(TEXT("/Game/Props/SM_C"), TEXT("C"));
	// Both commands refuse an empty queue, but with different codes: not_found for the item to
	// remove, nothing_to_do for the clear.
	EXPECT_EQ(Failure(Run(TEXT("pbr_remove"))), "not_found: There is no queue item to remove.");
	EXPECT_EQ(Failure(Run(TEXT("pbr_clear"))), "nothing_to_do: The queue is already empty.");
	Ok(TEXT("pbr_add"), R"({"names": ["A", "B", "C"]})");
	// Row 2 is the last of the three. Once it is removed only rows 0 and 1 exist, so an active
	// index left at 2 would point past the end; it has to drop to 1.
	FTeskuTextureState::Get().ActiveQueueIndex = 2;
	EXPECT_EQ(Labels(Ok(TEXT("pbr_remove"))), "A,B");
	EXPECT_EQ(FTeskuTextureState::Get().ActiveQueueIndex, 1) << "the active row moves to the new last item";
	EXPECT_EQ(QueueFile(), "A:PENDING,B:PENDING");
	EXPECT_EQ(Labels(Ok(TEXT("pbr_remove"), R"({"index": 0})")), "B");
	// One item is left, so index 5 is out of range. It is refused with the same text as a removal
	// from an empty queue and is not clamped to the last row.
	EXPECT_EQ(Failure(Run(TEXT("pbr_remove"), R"({"index": 5})")), "not_found: There is no queue item to remove.");
	const TSharedPtr<FJsonObject> Cleared = Ok(TEXT("pbr_clear"));
	// The number is the count before the clear: A and C are gone by now, which leaves B.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Cleared, TEXT("message"), FString())), "Cleared 1 item(s) from the queue.");
	// An empty string and not "<no file>": clearing writes an empty items array and leaves the
	// file in place.
	EXPECT_EQ(QueueFile(), "");
}

TEST_F(FAutoPbrCommandTest, ReadsTheFileOnceAndRequeuesInterruptedItems)
{
	// One item caught in the middle of a run, one finished item without an asset path, and a bare
	// number that is not an item at all.
	const std::string Text = R"({"items": [{"label": "A", "status": "PROCESSING", "asset_path": "/Game/A.A"}, {"label": "B", "status": "DONE", "output_dir": "/Game/Looks/B"}, 7]})";
	const FString Path = TeskuTexture::SavedFilePath(FTeskuTextureState::QueueFileName());
	// The file has to be in place before the first command runs, because the queue is loaded on
	// first use and kept in memory from then on.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *Path));
	const TSharedPtr<FJsonObject> State = Ok(TEXT("pbr_state"));
	// The fallback is true, so a reply that lacks the field fails the check instead of passing by
	// default.
	EXPECT_FALSE(FTeskuParams::Bool(State, TEXT("running"), true));
	const TArray<TSharedPtr<FJsonValue>> Queue = (*State->Values.Find(TEXT("queue")))->AsArray();
	// The bare 7 is dropped and the two objects remain. This is an assert because the next lines
	// index both rows.
	ASSERT_EQ(Queue.Num(), 2);
	// A status saved in mid-run cannot be continued after loading, so the item goes back to
	// PENDING with a detail saying why. DONE is final and is kept.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queue[0]->AsObject(), TEXT("status"), FString())), "PENDING");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queue[0]->AsObject(), TEXT("detail"), FString())), "Interrupted; queued again.");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queue[1]->AsObject(), TEXT("status"), FString())), "DONE");

	// Read once per editor run: a later change of the file is not read again.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"items\": []}"), *Path));
	EXPECT_EQ(Labels(Ok(TEXT("pbr_state"))), "A,B");
}

// Plays the part of the run by writing item states under its job id, first while the job is
// current and then after a reset has given it up.
TEST_F(FAutoPbrCommandTest, ResetAbandonsTheRunWhoseLaterWriteBacksAreDropped)
{
	PlaceBox(TEXT("/Game/Props/SM_A"), TEXT("A"));
	Ok(TEXT("pbr_add"), R"({"names": ["A"]})");
	// Set before the run is started, so that the job is still in progress for the busy checks
	// below.
	HoldJobs() = true;
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("pbr_generate"));
	const TSharedPtr<FTeskuJob> Job = JobOf(Started);
	ASSERT_TRUE(Job.IsValid());
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// The write carries the job's id. That id is what lets the state accept it now and drop the
	// same kind of call once the job has been abandoned.
	State.SetQueueItemForJob(Job->Id, 0, TEXT("PROCESSING"), TEXT("Waiting for Tesku"));
	EXPECT_EQ(Utf8(State.Queue[0].Status), "PROCESSING");
	EXPECT_TRUE(FTeskuParams::Bool(Ok(TEXT("pbr_state")), TEXT("running"), false));
	// A is queued already, so without a run this request would end in nothing_to_add. Getting busy
	// shows that the running job is checked first.
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": ["A"]})")), "busy: A generation run is in progress.");
	EXPECT_EQ(Failure(Run(TEXT("pbr_clear"))), "busy: A generation run is in progress.");
	EXPECT_EQ(Failure(Run(TEXT("pbr_generate"))), "busy: A generation run is in progress.");

	const TSharedPtr<FJsonObject> Reset = Ok(TEXT("pbr_reset"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Reset, TEXT("message"), FString())), "Reset Auto PBR state; 1 job(s) returned to Pending.");
	// The fallback -1 cannot be a real count, so a missing field is not mistaken for zero items.
	EXPECT_EQ(FTeskuParams::Int(Reset, TEXT("requeued"), -1), 1);
	// The manager is asked by the key "auto_pbr", which differs from the job's kind,
	// "generate_pbr". The key must be free again, or the next generate would be refused as busy.
	EXPECT_FALSE(FTeskuJobManager::Get().IsBusy(FName(TEXT("auto_pbr"))));
	// The abandoned run may still be finishing: what it writes now changes nothing.
	State.SetQueueItemForJob(Job->Id, 0, TEXT("DONE"), TEXT("Finished late"), TEXT("/Game/Looks/A"));
	EXPECT_EQ(Utf8(State.Queue[0].Status), "PENDING");
	// The late call also passed an output folder. The field stays empty, so the write is dropped
	// as a whole and not just its status.
	EXPECT_EQ(Utf8(State.Queue[0].OutputDir), "");
	EXPECT_EQ(QueueFile(), "A:PENDING");
	// The item is PENDING already, so nothing is requeued. A repeated reset still succeeds with a
	// count of 0, unlike a clear of an empty queue, which is an error.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ok(TEXT("pbr_reset")), TEXT("message"), FString())), "Reset Auto PBR state; 0 job(s) returned to Pending.");
}

// Covers which items a run picks up and where its condition image comes from: the request, the
// panel's pick or none.
TEST_F(FAutoPbrCommandTest, GenerateQueuesNamesFirstAndRunsPendingAndFailedItems)
{
	PlaceBox(TEXT("/Game/Props/SM_A"), TEXT("A"));
	PlaceBox(TEXT("/Game/Props/SM_B"), TEXT("B"));
	EXPECT_EQ(Failure(Run(TEXT("pbr_generate"))), "nothing_to_do: No pending jobs to run.");
	EXPECT_EQ(Failure(Run(TEXT("pbr_generate"), R"({"object_names": ["Ghost"]})")), "not_found: There is no object named 'Ghost' in this level.");
	Ok(TEXT("pbr_add"), R"({"names": ["A"]})");
	// Set by hand in memory, so that the run has to pick up a failed item as well as a pending
	// one.
	FTeskuTextureState::Get().Queue[0].Status = TEXT("ERROR");
	const FString Picked = WriteFile(TEXT("cond.png"), 64);
	// This is the panel's pick. A request that does not mention a condition image falls back to
	// it, as the next one does.
	FTeskuTextureState::Get().ConditionImagePath = Picked;

	// Names match whatever their case, so "a" finds the queued A and only B is added. The queue is
	// then A with ERROR and B with PENDING; both can run, which gives queued 2 and indices 0 and
	// 1. The job's params keep "a" as it was typed.
	const TSharedPtr<FJsonObject> Reply = Ok(TEXT("pbr_generate"), R"({"object_names": ["a", "B"]})");
	const TSharedPtr<FTeskuJob> Job = JobOf(Reply);
	ASSERT_TRUE(Job.IsValid());
	EXPECT_EQ(Utf8(Job->Kind), "generate_pbr");
	EXPECT_EQ(JsonText(Job->Params), R"({"objects":["a","B"],"queued":2,"condition_image":true})");
	EXPECT_EQ(Utf8(Job->GetMessage()), "Generating PBR 0 of 2...");
	ASSERT_TRUE(WaitForJob(Job->Id));
	ASSERT_EQ(Seen().PbrRuns.Num(), 1);
	EXPECT_EQ(Seen().PbrRuns[0].Indices, TArray<int32>({0, 1}));
	EXPECT_EQ(Utf8(Seen().PbrRuns[0].Condition.Path), Utf8(Picked));

	// An empty path runs without the panel's pick, and a bad file fails before anything starts.
	FTeskuTextureState::Get().Queue[0].Status = TEXT("PENDING");
	const TSharedPtr<FJsonObject> Plain = Ok(TEXT("pbr_generate"), R"({"condition_image_path": ""})");
	ASSERT_TRUE(WaitForJob(FTeskuParams::Str(Plain, TEXT("job_id"), FString())));
	EXPECT_FALSE(Seen().PbrRuns.Last().Condition.IsSet());
	// The empty path counts for that one request. The panel's own pick is not cleared by it.
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().ConditionImagePath), Utf8(Picked));
	const FString Gif = WriteFile(TEXT("cond.gif"), 64);
	// rfind with position 0 can match at the start only, so this is a prefix test: it checks the
	// error code and leaves the wording free.
	EXPECT_EQ(Failure(Run(TEXT("pbr_generate"), "{\"condition_image_path\": \"" + Utf8(Gif) + "\"}")).rfind("invalid_condition_image", 0), 0u);
}

// The queue in memory stays usable when it cannot be saved, so the command succeeds and reports
// the failed write in a warning field.
TEST_F(FAutoPbrCommandTest, AnUnwritableQueueFileIsAWarningNotASilence)
{
	PlaceBox(TEXT("/Game/Props/SM_A"), TEXT("A"));
	// A folder where the file should be: the write cannot replace it.
	const FString Path = TeskuTexture::SavedFilePath(FTeskuTextureState::QueueFileName());
	// Creating the child folder makes the queue file's own path a folder too, and one that is not
	// empty.
	std::filesystem::create_directories(std::filesystem::path(Utf8(Path)) / "blocked");
	const TSharedPtr<FJsonObject> Added = Ok(TEXT("pbr_add"), R"({"names": ["A"]})");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Added, TEXT("warning"), FString())), "Could not save pbr_queue.json; the queue is kept only until the editor closes.");
	EXPECT_EQ(JsonText(Added->TryGetField(TEXT("added"))), R"(["A"])");
}

// An item made from an actor and one made from its mesh asset count as different, though both lead
// to the same mesh.
TEST_F(FAutoPbrCommandTest, AnActorIsQueuedOnceAndItsMeshAloneOnceMore)
{
	AStaticMeshActor* Chair = PlaceBox(TEXT("/Game/Props/SM_Chair"), TEXT("Chair"));
	Ok(TEXT("pbr_add"), R"({"names": ["Chair"]})");
	// Finished by hand, to show that the duplicate check looks at what is queued and not at
	// whether it still has to run.
	FTeskuTextureState::Get().Queue[0].Status = TEXT("DONE");
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": ["Chair"]})")), "nothing_to_add: None of those are new mesh objects.") << "also when DONE";
	// This path has the full package.object form, while the lamp was added by its package name
	// alone; the command takes both.
	const TSharedPtr<FJsonObject> AsAsset = Ok(TEXT("pbr_add"), R"({"asset_paths": ["/Game/Props/SM_Chair.SM_Chair"]})");
	EXPECT_EQ(JsonText(AsAsset->TryGetField(TEXT("added"))), R"(["SM_Chair"])") << "the asset alone is another item";
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": []})")), "nothing_to_add: None of those are new mesh objects.")
		<< "an empty list never falls back to the selection";
	// The same request again with an actor selected. Without a selection, falling back to it would
	// also have found nothing, so the check above proves little alone.
	SelectActors({Chair});
	EXPECT_EQ(Failure(Run(TEXT("pbr_add"), R"({"names": []})")), "nothing_to_add: None of those are new mesh objects.");

	// Three more, then a removal without an index takes the last one added.
	PlaceBox(TEXT("/Game/Props/SM_A"), TEXT("A"));
	PlaceBox(TEXT("/Game/Props/SM_B"), TEXT("B"));
	PlaceBox(TEXT("/Game/Props/SM_C"), TEXT("C"));
	Ok(TEXT("pbr_add"), R"({"names": ["A", "B", "C"]})");
	// Two items were there and three were added, so the last row is 4: adding moves the active row
	// to the newest item.
	EXPECT_EQ(FTeskuTextureState::Get().ActiveQueueIndex, 4);
	EXPECT_EQ(Labels(Ok(TEXT("pbr_remove"))), "Chair,SM_Chair,A,B");
	EXPECT_EQ(FTeskuTextureState::Get().ActiveQueueIndex, 3);
}

// Loads a file with odd entries and follows them through the state reply, the result JSON and the
// choice of items for a run.
TEST_F(FAutoPbrCommandTest, TheFileKeepsWhatARunCannotUseAndLabelsReadAsTheyAre)
{
	EXPECT_EQ(Failure(Run(TEXT("pbr_clear"))), "nothing_to_do: The queue is already empty.");
	EXPECT_EQ(QueueFile(), "<no file>") << "a refused clear writes nothing";

	// The first entry has no label and no status, the second a status the queue does not know, and
	// the third a working status in mixed case, which is still recognised as interrupted.
	const std::string Text = R"({"items": [{"asset_path": "/Game/X.X"}, {"label": "Odd", "status": "paused"}, {"label": "Mug", "status": "Uploading"}]})";
	const FString Path = TeskuTexture::SavedFilePath(FTeskuTextureState::QueueFileName());
	ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *Path));
	// The refused clear above has already made the queue load, so the flag is lowered to have the
	// new file read.
	FTeskuTextureState::Get().bQueueLoaded = false;
	const TArray<TSharedPtr<FJsonValue>> Queue = (*Ok(TEXT("pbr_state"))->Values.Find(TEXT("queue")))->AsArray();
	ASSERT_EQ(Queue.Num(), 3);
	const TSharedPtr<FJsonObject> Unnamed = Queue[0]->AsObject();
	EXPECT_EQ(JsonText(Unnamed->TryGetField(TEXT("object"))), "null");
	// The fallback "?" shows that the label is present and empty, not missing. The object field of
	// the same item is null instead.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Unnamed, TEXT("label"), TEXT("?"))), "");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Unnamed, TEXT("status"), FString()) + TEXT(" ") + FTeskuParams::Str(Unnamed, TEXT("detail"), FString())), "PENDING Queued");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queue[1]->AsObject(), TEXT("status"), FString())), "paused") << "an unknown word stays";
	EXPECT_EQ(Utf8(FTeskuParams::Str(Queue[2]->AsObject(), TEXT("detail"), FString())), "Interrupted; queued again.");
	// Whatever is not DONE counts as failed here: rows 0 and 1 are PENDING and paused, which gives
	// done 0 and failed 2. Row 7 is neither listed nor counted.
	const TSharedRef<FJsonObject> Result = TeskuTexture::AutoPbrResultJson({0, 1, 7});
	EXPECT_EQ(JsonText(Result), R"({"done":0,"failed":2,"items":[{"index":0,"object":"","status":"PENDING","detail":"Queued","output_dir":null,"asset_path":"/Game/X.X"},)"
		R"({"index":1,"object":"Odd","status":"paused","detail":"Queued","output_dir":null,"asset_path":""}]})") << "an index outside the queue is left out";

	// A run takes PENDING and ERROR items only: the unknown word is never run.
	HoldJobs() = true;
	const TSharedPtr<FTeskuJob> Job = JobOf(Ok(TEXT("pbr_generate")));
	ASSERT_TRUE(Job.IsValid());
	// Ends the held job so that it can be waited for. Its indices were recorded all the same: row
	// 0 got PENDING by default, row 2 by being requeued, and the paused row 1 is skipped.
	FTeskuJobManager::Get().Cancel(Job->Id);
	ASSERT_TRUE(WaitForJob(Job->Id));
	EXPECT_EQ(Seen().PbrRuns.Last().Indices, TArray<int32>({0, 2}));

	// A status change outside the queue still tells the panels.
	int32 Told = 0;
	// The lambda holds a reference to a local variable, so it has to be removed again before the
	// test returns.
	const FDelegateHandle Handle = FTeskuTextureState::Get().OnChanged.AddLambda([&Told]() { ++Told; });
	// Row 3 is one past the last of three items, so no item changes, yet listeners are called
	// exactly once.
	FTeskuTextureState::Get().SetQueueItemStatus(3, TEXT("DONE"), TEXT("x"));
	FTeskuTextureState::Get().OnChanged.Remove(Handle);
	EXPECT_EQ(Told, 1);

	// A reset of the whole state empties the queue on disk and keeps the Image tab's choices.
	FTeskuTextureState::Get().ImageMaterialName = TEXT("Oak");
	FTeskuTextureState::Get().Reset();
	EXPECT_EQ(QueueFile(), "");
	EXPECT_EQ(Utf8(FTeskuTextureState::Get().ImageMaterialName), "Oak");
	EXPECT_TRUE(FTeskuTextureState::Get().Queue.IsEmpty());
}
