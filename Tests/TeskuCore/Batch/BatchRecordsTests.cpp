// The batch, item, stage and event records: what a new item holds per pipeline and start stage,
// the ids, the stage kinds, poll delays, the event cap, item lookups and versions.
#include <gtest/gtest.h>

#include "Batch/ITeskuBatchStore.h"
#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchTestSupport.h"
#include "Batch/TeskuBatchRecords.h"

using namespace BatchTest;

namespace
{
	// The engine is never started here, so the records change only through the calls a test makes.
	// It is declared last because it is built from the two members above it.
	class FBatchRecords : public testing::Test
	{
	protected:
		TSharedRef<FScriptedOperations> Operations = MakeShared<FScriptedOperations>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		FTeskuBatchEngine Engine{Operations, Store, FTeskuBatchEngineOptions()};

		FString Submit(const TSharedPtr<FJsonObject>& Request) { return BatchIdOf(Engine.SubmitBatch(Request)); }
	};

	// An empty text passes, so callers check the length as well. Upper-case digits are refused.
	bool IsLowerHex(const std::string& Text)
	{
		for (char Char : Text)
		{
			if (!((Char >= '0' && Char <= '9') || (Char >= 'a' && Char <= 'f'))) { return false; }
		}
		return true;
	}
}

TEST_F(FBatchRecords, NewItemsPerPipelineAndStartStage)
{
	// Members is spliced into the item's JSON right after its key, so each row gives raw request
	// members and then the record expected from them.
	struct FCase
	{
		const char* Members;
		const char* Stage;
		const char* State;
		const char* StopAt;
		std::vector<std::string> Review;
		std::vector<std::string> Stages;
	};
	// The state follows the first stage: "prepare" and "apply" give local_queued, the others
	// queued. The default review is cut by stop_at but not by start_at: stopping at image leaves
	// only image, while starting at pbr still lists image and mesh.
	const FCase Cases[] = {
		{"\"pipeline\":\"scene_asset\"", "image", "queued", "pbr", {"image", "mesh"}, {"image", "mesh", "pbr"}},
		{"\"pipeline\":\"retexture\"", "prepare", "local_queued", "apply", {}, {"prepare", "edit", "pbr", "apply"}},
		{"\"pipeline\":\"scene_asset\",\"start_at\":\"pbr\"", "pbr", "queued", "pbr", {"image", "mesh"}, {"pbr"}},
		{"\"pipeline\":\"scene_asset\",\"start_at\":\"mesh\",\"stop_at\":\"mesh\"", "mesh", "queued", "mesh", {"image", "mesh"}, {"mesh"}},
		{"\"pipeline\":\"scene_asset\",\"stop_at\":\"image\"", "image", "queued", "image", {"image"}, {"image"}},
		{"\"pipeline\":\"retexture\",\"start_at\":\"edit\"", "edit", "queued", "apply", {}, {"edit", "pbr", "apply"}},
		{"\"pipeline\":\"retexture\",\"start_at\":\"apply\"", "apply", "local_queued", "apply", {}, {"apply"}},
		// Values keep the form they were given in; comparisons ignore case.
		{"\"pipeline\":\"Scene_Asset\",\"start_at\":\"IMAGE\",\"review\":[\"Mesh\"]", "IMAGE", "queued", "pbr", {"Mesh"}, {"image", "mesh", "pbr"}},
	};
	for (const FCase& Case : Cases)
	{
		const FString BatchId = Submit(Json(std::string("{\"items\":[{\"key\":\"a\",") + Case.Members + "}]}"));
		const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 1));
		ASSERT_TRUE(Item.IsValid()) << Case.Members;
		EXPECT_EQ(Str(Item, TEXT("stage")), Case.Stage) << Case.Members;
		EXPECT_EQ(Str(Item, TEXT("state")), Case.State) << Case.Members;
		EXPECT_EQ(Str(Item, TEXT("stop_at")), Case.StopAt) << Case.Members;
		EXPECT_EQ(Strings(Item, TEXT("review")), Case.Review) << Case.Members;
		std::vector<std::string> Stages;
		// The names are compared in the order the map yields them, so the stage records must be
		// added in pipeline order and only from start_at to stop_at.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Obj(Item, TEXT("stages"))->Values)
		{
			Stages.push_back(Utf8(Entry.Key));
			const TSharedPtr<FJsonObject> Stage = Entry.Value->AsObject();
			EXPECT_EQ(Str(Stage, TEXT("status")), "pending");
			EXPECT_EQ(Num(Stage, TEXT("attempt")), 1.0);
			EXPECT_EQ(Arr(Stage, TEXT("history")).Num(), 0);
			EXPECT_FALSE(Stage->GetBoolField(TEXT("run_sent")));
			// The field must be there and hold a JSON null; a missing one would give a null
			// pointer here.
			EXPECT_EQ(Stage->TryGetField(TEXT("error"))->Type, EJson::Null);
		}
		EXPECT_EQ(Stages, Case.Stages) << Case.Members;
		EXPECT_EQ(Num(Item, TEXT("version")), 1.0);
		EXPECT_FALSE(Item->GetBoolField(TEXT("cancel_requested")));
	}
}

TEST(TeskuBatchStageKinds, EachStageIsCloudOrLocalAndAnUnknownOneIsCloud)
{
	struct FCase
	{
		const TCHAR* Pipeline;
		const TCHAR* Stage;
		const char* Kind;
	};
	const FCase Cases[] = {
		{TEXT("scene_asset"), TEXT("image"), "cloud"},
		{TEXT("scene_asset"), TEXT("mesh"), "cloud"},
		{TEXT("scene_asset"), TEXT("pbr"), "cloud"},
		{TEXT("retexture"), TEXT("prepare"), "local"},
		{TEXT("retexture"), TEXT("edit"), "cloud"},
		{TEXT("retexture"), TEXT("pbr"), "cloud"},
		{TEXT("Retexture"), TEXT("APPLY"), "local"},
		// A stage the pipeline lacks, or an unknown pipeline, is never run on the game thread.
		{TEXT("scene_asset"), TEXT("apply"), "cloud"},
		{TEXT("retexture"), TEXT("polish"), "cloud"},
		{TEXT("nonesuch"), TEXT("prepare"), "cloud"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(TeskuBatch::StageKind(Case.Pipeline, Case.Stage)), Case.Kind) << Utf8(Case.Pipeline) << "/" << Utf8(Case.Stage);
		// Both functions must agree, since a stage taken for local would be sent to the game
		// thread.
		EXPECT_EQ(TeskuBatch::IsLocalStage(Case.Pipeline, Case.Stage), std::string(Case.Kind) == "local");
	}
}

// An item id is the 16 characters of its batch id, a dash and the position in the request. Keys
// come from the caller, or are made up as 8 characters.
TEST_F(FBatchRecords, ItemIdsFollowTheRequestAndKeysAreMadeWhenMissing)
{
	const FString BatchId = Submit(Request(12));
	EXPECT_EQ(BatchId.Len(), 16);
	EXPECT_TRUE(IsLowerHex(Utf8(BatchId)));
	const std::vector<std::string> Order = Strings(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("order"));
	ASSERT_EQ(Order.size(), 12u);
	// Positions count from 1 and the array from 0, so position 12 is found at Order[11].
	for (int32 Position = 1; Position <= 12; ++Position) { EXPECT_EQ(Order[Position - 1], Utf8(ItemId(BatchId, Position))); }
	EXPECT_EQ(Order.back().substr(16), "-0012");

	// A missing key and an empty one are treated alike: both items get a key, and the two must
	// differ.
	const FString Unkeyed = Submit(Json("{\"items\":[{\"pipeline\":\"scene_asset\"},{\"pipeline\":\"scene_asset\",\"key\":\"\"}]}"));
	const std::string First = Str(FTeskuBatchEngineTesting::Item(Engine, Unkeyed, ItemId(Unkeyed, 1)), TEXT("key"));
	const std::string Second = Str(FTeskuBatchEngineTesting::Item(Engine, Unkeyed, ItemId(Unkeyed, 2)), TEXT("key"));
	EXPECT_EQ(First.size(), 8u);
	EXPECT_TRUE(IsLowerHex(First));
	EXPECT_EQ(Second.size(), 8u);
	EXPECT_NE(First, Second);
}

namespace
{
	/** Keeps nothing: a large batch costs no copies. */
	class FNullStore final : public ITeskuBatchStore
	{
	public:
		// Reports success, so the engine sees each write as done although nothing is kept.
		bool Save(const TSharedPtr<FJsonObject>&) override { return true; }
		bool SaveItem(const TSharedPtr<FJsonObject>&, const TSharedPtr<FJsonObject>&) override { return true; }
		TArray<TSharedPtr<FJsonObject>> LoadAll() override { return {}; }
	};
}

TEST_F(FBatchRecords, APositionAboveNineThousandNineHundredNinetyNinePrintsFiveDigits)
{
	FTeskuBatchEngine Large(Operations, MakeShared<FNullStore>(), FTeskuBatchEngineOptions());
	// Starting at the last stage gives each of the 10001 items a single stage record, which keeps
	// the batch small.
	const FString BatchId = BatchIdOf(Large.SubmitBatch(Request(10001, "scene_asset", "\"start_at\":\"pbr\",\"review\":[]")));
	const std::vector<std::string> Order = Strings(FTeskuBatchEngineTesting::Batch(Large, BatchId), TEXT("order"));
	ASSERT_EQ(Order.size(), 10001u);
	EXPECT_EQ(Order[9998].substr(16), "-9999");
	// The four digits are a minimum width, not a limit. Sorted as text, "-10000" would come before
	// "-9999", so the order of the items has to be taken from "order" and not from the ids.
	EXPECT_EQ(Order[9999].substr(16), "-10000");
	EXPECT_EQ(Order[10000].substr(16), "-10001");
}

// Two engines are compared: Steady without jitter gives the exact delay, and the fixture's engine
// with default options must stay within 15 percent of it.
TEST_F(FBatchRecords, PollDelaysFollowTheStageScheduleWithAndWithoutJitter)
{
	FTeskuBatchEngineOptions Plain;
	Plain.bJitter = false;
	FTeskuBatchEngine Steady(Operations, Store, Plain);
	struct FCase
	{
		const TCHAR* Stage;
		int32 Polls;
		double Delay;
	};
	// The number of polls indexes the stage's schedule: image after 2 polls takes the third entry
	// of 5, 5, 10 and so on, which is 10. A count past the end uses the last entry and a negative
	// one the first. A name that is no cloud stage, such as "apply" or the empty one, still gets a
	// delay.
	const FCase Cases[] = {
		{TEXT("IMAGE"), 0, 5.0}, {TEXT("image"), 2, 10.0}, {TEXT("mesh"), 9, 60.0}, {TEXT("pbr"), 1, 15.0}, {TEXT("edit"), -3, 10.0},
		{TEXT("apply"), 2, 30.0}, {TEXT(""), 7, 60.0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_DOUBLE_EQ(FTeskuBatchEngineTesting::PollDelay(Steady, Case.Stage, Case.Polls), Case.Delay) << Utf8(Case.Stage) << " " << Case.Polls;
		// Jitter is random, so one draw proves little. For a delay of 5 s every draw must lie
		// between 4.25 and 5.75; the tiny margin allows for rounding.
		for (int32 Draw = 0; Draw < 50; ++Draw)
		{
			const double Jittered = FTeskuBatchEngineTesting::PollDelay(Engine, Case.Stage, Case.Polls);
			EXPECT_GE(Jittered, Case.Delay * 0.85 - 1e-9);
			EXPECT_LE(Jittered, Case.Delay * 1.15 + 1e-9);
		}
	}
}

TEST(TeskuBatchOptions, FastOptionsAreShortAndSteady)
{
	const FTeskuBatchEngineOptions Fast = FTeskuBatchEngineOptions::Fast();
	EXPECT_DOUBLE_EQ(Fast.TickSeconds, 0.01);
	EXPECT_FALSE(Fast.bJitter);
	EXPECT_EQ(Fast.WorkerCount, 4);
	ASSERT_EQ(Fast.PollSchedules.Num(), 4);
	// With a single entry each poll waits the same 0.01 s, however many came before it.
	for (const TPair<FString, TArray<double>>& Schedule : Fast.PollSchedules) { EXPECT_EQ(Schedule.Value, TArray<double>({0.01})); }
	EXPECT_EQ(Fast.SubmitBackoff, TArray<double>({0.01, 0.02}));
	EXPECT_EQ(Fast.ReconcileSchedule, TArray<double>({0.03, 0.03, 0.03}));
	EXPECT_FALSE(Fast.RequestBudget.IsValid());

	const FTeskuBatchEngineOptions Defaults;
	// String keys of a TMap are compared without regard to case, so "IMAGE" finds the image
	// schedule.
	EXPECT_EQ(Defaults.PollSchedules.FindRef(TEXT("IMAGE")), TArray<double>({5, 5, 10, 15, 20, 30}));
	EXPECT_EQ(Defaults.PollSchedules.FindRef(TEXT("edit")), TArray<double>({10, 15, 20, 30, 45, 60}));
	EXPECT_EQ(Defaults.SubmitBackoff, TArray<double>({2, 5, 10, 20, 40}));
	// The two clocks are read one after the other, so they can only be expected to be close.
	EXPECT_NEAR(Defaults.Clock(), FTeskuBatchEngineOptions::WallClock(), 1.0);
}

TEST_F(FBatchRecords, TheEventsKeepTheNewestTwoHundred)
{
	const FString BatchId = Submit(Request(1));
	// With the event of the submit this makes 251 events. The limit of 200 drops the oldest 51, so
	// the first one kept is e50.
	for (int32 Index = 0; Index < 250; ++Index) { FTeskuBatchEngineTesting::Event(Engine, BatchId, FString::Printf(TEXT("e%d"), Index)); }
	const TArray<TSharedPtr<FJsonValue>> Events = Arr(FTeskuBatchEngineTesting::Batch(Engine, BatchId), TEXT("events"));
	ASSERT_EQ(Events.Num(), FTeskuBatchEngine::EventLimit);
	// "batch_created" and the first 50 are gone.
	EXPECT_EQ(Str(Events[0]->AsObject(), TEXT("kind")), "e50");
	EXPECT_EQ(Str(Events.Last()->AsObject(), TEXT("kind")), "e249");
	// An event about the batch as a whole has a null item rather than no such field.
	EXPECT_EQ(Events[0]->AsObject()->TryGetField(TEXT("item"))->Type, EJson::Null);
}

TEST_F(FBatchRecords, ItemsAreFoundByIdThenByKeyIgnoringCase)
{
	const FString BatchId = Submit(Json("{\"items\":[{\"key\":\"Chair\",\"pipeline\":\"scene_asset\"},{\"key\":\"TABLE\",\"pipeline\":\"scene_asset\"}]}"));
	const FString First = ItemId(BatchId, 1);
	struct FCase
	{
		FString Id;
		FString Key;
		FString Found;
	};
	// The first value is tried as an id and then as a key, which is why "chair" finds an item. The
	// second value counts only when the first finds nothing, as with "nope" and "TABLE". Two empty
	// values find nothing.
	const FCase Cases[] = {
		{First, FString(), First},
		{First.ToUpper(), FString(), First},
		{FString(), TEXT("table"), ItemId(BatchId, 2)},
		{TEXT("chair"), FString(), First},
		{TEXT("nope"), TEXT("TABLE"), ItemId(BatchId, 2)},
		{TEXT("nope"), FString(), FString()},
		{FString(), FString(), FString()},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Found = FTeskuBatchEngineTesting::FindItem(Engine, BatchId, Case.Id, Case.Key);
		EXPECT_EQ(Found.IsValid() ? Utf8(Found->GetStringField(TEXT("id"))) : std::string(), Utf8(Case.Found)) << Utf8(Case.Id) << "/" << Utf8(Case.Key);
	}
}

// Traces the version through three changes: 1 after the submit, 2 with item 2, 3 with item 3 and 4
// with the pause. Each item keeps the batch version of its own last change, so item 1 stays at 1.
TEST_F(FBatchRecords, EveryChangeRaisesTheBatchVersionAndStampsTheItem)
{
	const FString BatchId = Submit(Request(3));
	// This is the live record and not a copy, so the later checks read the new values through the
	// same pointer.
	const TSharedPtr<FJsonObject> Batch = FTeskuBatchEngineTesting::Batch(Engine, BatchId);
	EXPECT_EQ(Num(Batch, TEXT("version")), 1.0) << "a new batch is not bumped";
	const int64 Revision = Engine.Revision();

	FTeskuBatchEngineTesting::ChangeItem(Engine, BatchId, ItemId(BatchId, 2), [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("reason"), TEXT("x")); });
	// A change that sets nothing still counts: the version goes up and the item is stamped.
	FTeskuBatchEngineTesting::ChangeItem(Engine, BatchId, ItemId(BatchId, 3), [](const TSharedPtr<FJsonObject>&) {});
	FTeskuBatchEngineTesting::Pause(Engine, BatchId, TEXT("why"));
	EXPECT_EQ(Num(Batch, TEXT("version")), 4.0);
	// Compared with the value read before the changes, because the submit may have moved the
	// revision already.
	EXPECT_EQ(Engine.Revision(), Revision + 3);
	EXPECT_EQ(Num(FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 2)), TEXT("version")), 2.0);
	const TSharedPtr<FJsonObject> Third = FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 3));
	EXPECT_EQ(Num(Third, TEXT("version")), 3.0);
	EXPECT_GE(Num(Batch, TEXT("updated_at")), Num(Third, TEXT("updated_at")));
	EXPECT_EQ(Num(FTeskuBatchEngineTesting::Item(Engine, BatchId, ItemId(BatchId, 1)), TEXT("version")), 1.0);

	// The pause of a systemic failure acts on an active batch only and keeps its reason.
	EXPECT_EQ(Str(Batch, TEXT("state")), "paused");
	// The batch is already paused, so this call must leave the reason, the version and the events
	// as they are.
	FTeskuBatchEngineTesting::Pause(Engine, BatchId, TEXT("later"));
	EXPECT_EQ(Str(Batch, TEXT("paused_reason")), "why");
	EXPECT_EQ(Num(Batch, TEXT("version")), 4.0);
	const TArray<TSharedPtr<FJsonValue>> Events = Arr(Batch, TEXT("events"));
	EXPECT_EQ(Str(Events.Last()->AsObject(), TEXT("kind")), "paused");
	EXPECT_EQ(Str(Events.Last()->AsObject(), TEXT("detail")), "why");
}

TEST_F(FBatchRecords, EngineErrorsAreKeptAndASaveOfAnotherEnginesBatchWritesNothing)
{
	EXPECT_TRUE(Engine.Errors().IsEmpty());
	FTeskuBatchEngineTesting::AddError(Engine, TEXT("poll"), TEXT("k1 is running with no execution id"));
	ASSERT_EQ(Engine.Errors().Num(), 1);
	EXPECT_EQ(Utf8(Engine.Errors()[0]), "poll: k1 is running with no execution id");

	const FString BatchId = Submit(Request(1));
	const int32 Saves = Store->SaveCount.load();
	// It has the id of a real batch but is a different object. A matching id must not be enough,
	// or the save would replace the engine's own record with this empty one.
	const TSharedPtr<FJsonObject> Stranger = Json("{\"id\":\"" + Utf8(BatchId) + "\",\"items\":{}}");
	EXPECT_FALSE(FTeskuBatchEngineTesting::SaveBatch(Engine, Stranger, nullptr));
	// The refused save is counted, while the store's own counter below must not move.
	EXPECT_EQ(Engine.SkippedSaveCount.load(), 1);
	EXPECT_EQ(Store->SaveCount.load(), Saves);
}
